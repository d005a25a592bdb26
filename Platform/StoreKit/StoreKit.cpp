#include "Platform/StoreKit/StoreKit.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

#include "Platform/Host/Host.h"

namespace StoreKit
{
namespace
{
using Json = nlohmann::json;

struct BadField
{
    std::string field;
    std::string what;
};

const Json& Member(const Json& object, const char* key, const std::string& at, Json::value_t type, const Json& fallback)
{
    auto found = object.find(key);
    if (found == object.end())
        return fallback;
    const bool ok = type == Json::value_t::number_integer
                        ? found->is_number_integer()
                        : (type == Json::value_t::number_float ? found->is_number() : found->type() == type);
    if (!ok)
        throw BadField{at + key, "has the wrong type"};
    return *found;
}

const std::pair<const char*, TransactionState> kStates[] = {
    {"purchasing", TransactionState::kPurchasing}, {"purchased", TransactionState::kPurchased},
    {"failed", TransactionState::kFailed},         {"restored", TransactionState::kRestored},
    {"unknown", TransactionState::kUnknown},
};

TransactionState StateNamed(const std::string& name, const std::string& at)
{
    for (const auto& [text, state] : kStates)
        if (name == text)
            return state;
    throw BadField{at, "names no transaction state: \"" + name + "\""};
}

const char* NameOf(TransactionState state)
{
    for (const auto& [text, named] : kStates)
        if (named == state)
            return text;
    return "unknown";
}

// The failure of a payment that the store could not record: no number, nothing charged.
Error UnrecordedError()
{
    return {kErrorUnrecorded, "Payment failed", "The store could not record the payment"};
}

Error ErrorOf(int32_t code)
{
    const bool cancelled = code == kErrorPaymentCancelled;
    return {code, cancelled ? "Payment cancelled" : "Payment failed",
            cancelled ? "The user cancelled the payment" : "The store refused the payment"};
}

std::string ReadWholeFile(const std::string& path, bool& opened)
{
    std::ifstream file(path);
    opened = static_cast<bool>(file);
    std::stringstream text;
    if (opened)
        text << file.rdbuf();
    return text.str();
}

template <class Each>
void ForEachElement(const Json& array, const std::string& at, Json::value_t type, Each each)
{
    for (size_t i = 0; i < array.size(); ++i)
    {
        const std::string here = at + "[" + std::to_string(i) + "]";
        if (array[i].type() != type)
            throw BadField{here, "has the wrong type"};
        each(array[i], here);
    }
}

Config ReadConfig(const Json& root)
{
    if (!root.is_object())
        throw BadField{"(top level)", "is not an object"};
    const Json none;
    const Json emptyArray = Json::array();
    Config config;
    config.canMakePayments = Member(root, "canMakePayments", "", Json::value_t::boolean, Json(true)).get<bool>();
    config.restoreFails = Member(root, "restoreFails", "", Json::value_t::boolean, Json(false)).get<bool>();
    ForEachElement(Member(root, "products", "", Json::value_t::array, emptyArray), "products", Json::value_t::object,
                   [&](const Json& item, const std::string& at) {
                       Product product;
                       product.identifier = Member(item, "id", at + ".", Json::value_t::string, Json("")).get<std::string>();
                       if (product.identifier.empty())
                           throw BadField{at + ".id", "is missing or empty"};
                       product.localizedTitle = Member(item, "title", at + ".", Json::value_t::string, Json("")).get<std::string>();
                       product.price = Member(item, "price", at + ".", Json::value_t::number_float, Json(0.0)).get<double>();
                       product.currencyCode =
                           Member(item, "currency", at + ".", Json::value_t::string, Json("USD")).get<std::string>();
                       config.products.push_back(product);
                   });
    ForEachElement(Member(root, "restorable", "", Json::value_t::array, emptyArray), "restorable",
                   Json::value_t::string,
                   [&](const Json& item, const std::string&) { config.restorable.push_back(item.get<std::string>()); });
    ForEachElement(
        Member(root, "payments", "", Json::value_t::array, emptyArray), "payments", Json::value_t::array,
        [&](const Json& payment, const std::string& at) {
            PaymentScript script;
            ForEachElement(payment, at, Json::value_t::array, [&](const Json& batch, const std::string& batchAt) {
                ScriptedBatch entries;
                ForEachElement(batch, batchAt, Json::value_t::object, [&](const Json& item, const std::string& itemAt) {
                    ScriptedTransaction entry;
                    const std::string field = itemAt + ".";
                    entry.state = StateNamed(
                        Member(item, "state", field, Json::value_t::string, Json("purchased")).get<std::string>(),
                        field + "state");
                    entry.hasReceipt = Member(item, "receipt", field, Json::value_t::boolean, Json(true)).get<bool>();
                    entry.errorCode = Member(item, "code", field, Json::value_t::number_integer, Json(0)).get<int32_t>();
                    entry.transactionIndex =
                        Member(item, "transaction", field, Json::value_t::number_integer, Json(0)).get<int32_t>();
                    const Json& product = Member(item, "product", field, Json::value_t::string, none);
                    if (product.is_string())
                        entry.product = product.get<std::string>();
                    entries.push_back(entry);
                });
                script.push_back(entries);
            });
            config.payments.push_back(script);
        });
    return config;
}

// A transaction number the queue may hold: the store counts up from it for as long as it is used,
// so the largest is far below where an unsigned 64-bit count wraps (and a signed one turns
// negative), and 2^61 above where a queue that lost its numbering starts again.
constexpr uint64_t kLargestTransaction = uint64_t(INT64_MAX);
// Where a queue that lost its numbering starts again (NumberAfresh): 2^62.
constexpr uint64_t kFreshNumbering = uint64_t(1) << 62;

// A count or number of the queue: a whole number from least to kLargestTransaction (a negative
// one would be read as a count near 2^64).
uint64_t WholeNumber(const Json& value, const std::string& field, uint64_t least)
{
    const bool negative = value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0;
    if (negative || value.get<uint64_t>() < least || value.get<uint64_t>() > kLargestTransaction)
        throw BadField{field, "is " + value.dump() + ", not a whole number from " + std::to_string(least) + " to " +
                                  std::to_string(kLargestTransaction)};
    return value.get<uint64_t>();
}

// A transaction identifier of the queue: decimal digits, a number from 1 to kLargestTransaction.
uint64_t TransactionNumber(const std::string& identifier, const std::string& field)
{
    uint64_t number = 0;
    const char* end = identifier.data() + identifier.size();
    const auto [stop, failure] = std::from_chars(identifier.data(), end, number);
    if (identifier.empty() || identifier.find_first_not_of("0123456789") != std::string::npos)
        throw BadField{field, "is not a transaction number"};
    if (failure != std::errc{} || stop != end || number == 0 || number > kLargestTransaction)
        throw BadField{field, "is \"" + identifier + "\", not a transaction number from 1 to " +
                                  std::to_string(kLargestTransaction)};
    return number;
}

Store* s_Installed = nullptr;
std::unique_ptr<Store> s_Own;
}

std::optional<Config> ParseConfig(const std::string& text, const std::string& fileName, std::string& error)
{
    const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded())
    {
        error = fileName + ": not valid JSON";
        return std::nullopt;
    }
    try
    {
        return ReadConfig(root);
    }
    catch (const BadField& bad)
    {
        error = fileName + ": " + bad.field + " " + bad.what;
    }
    catch (const Json::exception&)
    {
        error = fileName + ": a number is out of range";
    }
    return std::nullopt;
}

Store::Store(Config config, std::string queuePath) : m_Config(std::move(config)), m_QueuePath(std::move(queuePath))
{
    if (!m_QueuePath.empty())
        LoadQueue();
}

void Store::LoadQueue()
{
    // A queue's save killed before its rename leaves its temporary file; the queue is the last one
    // put in place, and only this store (the home's one player) writes there.
    std::remove((m_QueuePath + ".saving").c_str());
    struct stat status;
    if (stat(m_QueuePath.c_str(), &status) != 0)
    {
        // A new home, or one whose queue was deleted or left behind: the game's ledger of grants
        // may hold the numbers a lost queue gave.
        NumberAfresh();
        std::fprintf(stderr, "Store: there is no queue file %s; transactions are numbered from %llu\n",
                     m_QueuePath.c_str(), static_cast<unsigned long long>(m_NextTransaction));
        return;
    }
    if (!S_ISREG(status.st_mode))
    {
        // A FIFO or a device would block the read or never end it.
        SetQueueAside("it is not a regular file");
        return;
    }
    bool opened = false;
    const std::string text = ReadWholeFile(m_QueuePath, opened);
    if (!opened)
    {
        SetQueueAside("it cannot be read");
        return;
    }
    try
    {
        const Json root = Json::parse(text);
        if (!root.is_object())
            throw BadField{"(top level)", "is not an object"};
        const Json emptyArray = Json::array();
        const Json none;
        m_PaymentsAdded = WholeNumber(Member(root, "paymentsAdded", "", Json::value_t::number_integer, Json(0)),
                                      "paymentsAdded", 0);
        const Json& next = Member(root, "nextTransaction", "", Json::value_t::number_integer, none);
        if (!next.is_null())
            m_NextTransaction = WholeNumber(next, "nextTransaction", 1);
        // The highest number the queue lists, which the numbering must go past.
        uint64_t highest = 0;
        ForEachElement(Member(root, "unfinished", "", Json::value_t::array, emptyArray), "unfinished",
                       Json::value_t::object, [&](const Json& item, const std::string& at) {
                           const std::string field = at + ".";
                           Transaction transaction;
                           transaction.transactionIdentifier =
                               Member(item, "transaction", field, Json::value_t::string, Json("")).get<std::string>();
                           const uint64_t number =
                               TransactionNumber(transaction.transactionIdentifier, field + "transaction");
                           highest = std::max(highest, number);
                           transaction.productIdentifier =
                               Member(item, "product", field, Json::value_t::string, Json("")).get<std::string>();
                           transaction.state = StateNamed(
                               Member(item, "state", field, Json::value_t::string, Json("")).get<std::string>(),
                               field + "state");
                           transaction.receipt =
                               Member(item, "receipt", field, Json::value_t::string, Json("")).get<std::string>();
                           if (transaction.state == TransactionState::kFailed)
                               transaction.error = ErrorOf(
                                   Member(item, "code", field, Json::value_t::number_integer, Json(0)).get<int32_t>());
                           m_Unfinished[transaction.transactionIdentifier] = {number, transaction};
                       });
        ForEachElement(Member(root, "charged", "", Json::value_t::array, emptyArray), "charged", Json::value_t::object,
                       [&](const Json& item, const std::string& at) {
                           const std::string field = at + ".";
                           const Charge charge{
                               Member(item, "transaction", field, Json::value_t::string, Json("")).get<std::string>(),
                               Member(item, "product", field, Json::value_t::string, Json("")).get<std::string>()};
                           highest = std::max(highest, TransactionNumber(charge.transactionIdentifier, field + "transaction"));
                           m_Charges.push_back(charge);
                       });
        if (next.is_null())
        {
            NumberAfresh();
            m_NextTransaction = std::max(m_NextTransaction, highest + 1);
            std::fprintf(stderr, "Store: the queue file %s has no nextTransaction; transactions are numbered from %llu\n",
                         m_QueuePath.c_str(), static_cast<unsigned long long>(m_NextTransaction));
        }
        else if (highest >= m_NextTransaction)
        {
            std::fprintf(stderr,
                         "Store: the queue file %s: nextTransaction %llu is not past its transaction %llu; "
                         "transactions are numbered from %llu\n",
                         m_QueuePath.c_str(), static_cast<unsigned long long>(m_NextTransaction),
                         static_cast<unsigned long long>(highest), static_cast<unsigned long long>(highest + 1));
            m_NextTransaction = highest + 1;
        }
    }
    catch (const BadField& bad)
    {
        SetQueueAside(bad.field + " " + bad.what);
    }
    catch (const Json::exception&)
    {
        SetQueueAside("not valid JSON, or a number is out of range");
    }
}

void Store::NumberAfresh()
{
    // The numbers a lost queue gave are unknown, and the game's ledger refuses a number it granted
    // once. Earlier queues numbered from 1000, or from the wall clock's milliseconds (below 2^48
    // whatever the clock says: before 1970, in its first second or at 9999-12-31); a fresh start lies
    // at a random point of [2^62, 2^62 + 2^61), above every one of those and with 2^61 numbers of
    // room below kLargestTransaction, so that two fresh starts meet only if they fall within the
    // count of their purchases of each other.
    uint8_t bytes[16];
    Host::GenerateUUID(bytes);
    uint64_t random = 0;
    for (int i = 0; i < 8; ++i)
        random = (random << 8) | bytes[i];
    const uint64_t start = kFreshNumbering + random % kFreshNumbering / 2;
    m_NextTransaction = std::max(m_NextTransaction, start);
}

// A queue that cannot be read is kept beside it for whoever looks into it, and the store starts
// with an empty queue.
void Store::SetQueueAside(const std::string& what)
{
    m_PaymentsAdded = 0;
    m_Unfinished.clear();
    m_Charges.clear();
    // The identifiers handed out before are lost with the queue.
    NumberAfresh();
    const std::string aside = m_QueuePath + ".rejected";
    const bool kept = std::rename(m_QueuePath.c_str(), aside.c_str()) == 0;
    std::fprintf(stderr, "Store: the queue file %s is set aside (%s): %s\n", m_QueuePath.c_str(),
                 kept ? aside.c_str() : "it cannot be moved", what.c_str());
}

bool Store::SaveQueue() const
{
    if (m_QueuePath.empty())
        return true;
    Json unfinished = Json::array();
    for (const Transaction& transaction : UnfinishedTransactions())
    {
        Json item = {{"transaction", transaction.transactionIdentifier},
                     {"product", transaction.productIdentifier},
                     {"state", NameOf(transaction.state)},
                     {"receipt", transaction.receipt}};
        if (transaction.state == TransactionState::kFailed)
            item["code"] = transaction.error.code;
        unfinished.push_back(std::move(item));
    }
    Json charged = Json::array();
    for (const Charge& charge : m_Charges)
        charged.push_back({{"transaction", charge.transactionIdentifier}, {"product", charge.productIdentifier}});
    const Json root = {{"paymentsAdded", m_PaymentsAdded},
                       {"nextTransaction", m_NextTransaction},
                       {"unfinished", std::move(unfinished)},
                       {"charged", std::move(charged)}};
    // Written beside the queue and renamed over it, so the queue is always the old one or the new.
    const std::string saving = m_QueuePath + ".saving";
    {
        std::ofstream file(saving, std::ios::trunc);
        file << root.dump(1) << "\n";
        file.close();
        if (!file)
        {
            std::fprintf(stderr, "Store: cannot write the queue file %s: %s\n", saving.c_str(), std::strerror(errno));
            std::remove(saving.c_str());
            return false;
        }
    }
    if (std::rename(saving.c_str(), m_QueuePath.c_str()) != 0)
    {
        std::fprintf(stderr, "Store: cannot replace the queue file %s: %s\n", m_QueuePath.c_str(), std::strerror(errno));
        std::remove(saving.c_str());
        return false;
    }
    return true;
}

uint64_t Store::StartProductsRequest(const std::vector<std::string>& identifiers, ProductsRequestDelegate* delegate)
{
    const uint64_t handle = m_NextHandle++;
    m_Requests.push_back({handle, identifiers, delegate});
    return handle;
}

void Store::CancelProductsRequest(uint64_t request)
{
    std::erase_if(m_Requests, [&](const PendingRequest& pending) { return pending.handle == request; });
}

void Store::AddObserver(TransactionObserver* observer)
{
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) != m_Observers.end())
        return;
    m_Observers.push_back(observer);
    std::vector<Transaction> unfinished = UnfinishedTransactions();
    if (!unfinished.empty())
        m_Redeliveries.push_back({observer, std::move(unfinished)});
}

void Store::RemoveObserver(TransactionObserver* observer)
{
    std::erase(m_Observers, observer);
    std::erase_if(m_Redeliveries, [&](const Delivery& delivery) { return delivery.observer == observer; });
}

void Store::AddPayment(const std::string& productIdentifier)
{
    PendingPayment payment;
    payment.product = productIdentifier;
    if (m_PaymentsAdded < m_Config.payments.size())
        payment.script = m_Config.payments[m_PaymentsAdded];
    else
        payment.script = {{ScriptedTransaction{}}};
    ++m_PaymentsAdded;
    if (!SaveQueue())
    {
        // A payment the queue does not hold would be taken again after a restart, its script's
        // place and its number with it: it is refused, and nothing is charged.
        --m_PaymentsAdded;
        payment.refused = true;
        std::fprintf(stderr, "Store: the payment of %s is refused: the queue file %s cannot be written\n",
                     productIdentifier.c_str(), m_QueuePath.c_str());
    }
    m_Payments.push_back(std::move(payment));
}

void Store::FinishTransaction(const std::string& transactionIdentifier)
{
    if (m_Unfinished.erase(transactionIdentifier) != 0)
        SaveQueue();
}

void Store::RestoreCompletedTransactions() { ++m_RestoresAsked; }

std::vector<Transaction> Store::UnfinishedTransactions() const
{
    std::vector<std::pair<uint64_t, Transaction>> ordered;
    for (const auto& [id, entry] : m_Unfinished)
        ordered.push_back(entry);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Transaction> transactions;
    for (auto& entry : ordered)
        transactions.push_back(std::move(entry.second));
    return transactions;
}

Transaction& Store::Record(PendingPayment& payment, const ScriptedTransaction& entry)
{
    const size_t index = static_cast<size_t>(std::max(entry.transactionIndex, 0));
    if (payment.transactionIds.size() <= index)
        payment.transactionIds.resize(index + 1);
    std::string& id = payment.transactionIds[index];
    if (id.empty())
        id = std::to_string(m_NextTransaction++);
    auto& slot = m_Unfinished[id];
    if (slot.first == 0)
        slot.first = std::stoull(id);
    Transaction& transaction = slot.second;
    if (entry.state == TransactionState::kPurchased && transaction.state != TransactionState::kPurchased)
        m_Charges.push_back({id, entry.product.value_or(payment.product)});
    transaction.transactionIdentifier = id;
    transaction.productIdentifier = entry.product.value_or(payment.product);
    transaction.state = entry.state;
    transaction.receipt = entry.hasReceipt && (entry.state == TransactionState::kPurchased ||
                                               entry.state == TransactionState::kRestored)
                              ? "receipt-" + id
                              : "";
    transaction.error = {};
    if (entry.state == TransactionState::kFailed)
        transaction.error = ErrorOf(entry.errorCode);
    return transaction;
}

int Store::Pump()
{
    int delivered = 0;
    // Only what was due when the pump began: answers asked for by these callbacks come next time.
    std::vector<PendingRequest> requests;
    requests.swap(m_Requests);
    const size_t paymentsDue = m_Payments.size();
    for (const PendingRequest& request : requests)
    {
        std::vector<Product> found;
        for (const Product& product : m_Config.products)
            if (std::find(request.identifiers.begin(), request.identifiers.end(), product.identifier) !=
                request.identifiers.end())
                found.push_back(product);
        request.delegate->DidReceiveResponse(found);
        ++delivered;
    }

    // What the queue holds before this pump's batches: a batch the queue cannot keep is taken back.
    const auto unfinishedBefore = m_Unfinished;
    const std::vector<Charge> chargesBefore = m_Charges;
    std::vector<std::vector<Transaction>> batches;
    std::vector<std::string> refused;
    std::vector<size_t> recorded;
    for (size_t i = 0; i < paymentsDue; ++i)
    {
        PendingPayment& payment = m_Payments[i];
        if (payment.nextBatch >= payment.script.size())
            continue;
        if (payment.refused)
        {
            refused.push_back(payment.product);
            payment.nextBatch = payment.script.size();
            continue;
        }
        std::vector<Transaction> batch;
        for (const ScriptedTransaction& entry : payment.script[payment.nextBatch])
        {
            Transaction transaction = Record(payment, entry);
            // A transaction still purchasing is the store's own business until its next state.
            if (entry.state == TransactionState::kPurchasing)
                m_Unfinished.erase(transaction.transactionIdentifier);
            batch.push_back(std::move(transaction));
        }
        ++payment.nextBatch;
        batches.push_back(std::move(batch));
        recorded.push_back(i);
    }
    // The queue holds the transactions before any observer hears of them. When it cannot be
    // written, none of them happened: their payments end refused, nothing charged, and their
    // numbers, which no file holds, are handed to no one (the count goes on past them).
    if (!recorded.empty() && !SaveQueue())
    {
        m_Unfinished = unfinishedBefore;
        m_Charges = chargesBefore;
        std::fprintf(stderr, "Store: the queue file %s cannot be written: the payments of this moment are refused\n",
                     m_QueuePath.c_str());
        for (size_t i : recorded)
        {
            refused.push_back(m_Payments[i].product);
            m_Payments[i].nextBatch = m_Payments[i].script.size();
        }
        batches.clear();
    }
    std::erase_if(m_Payments, [](const PendingPayment& payment) { return payment.nextBatch >= payment.script.size(); });
    for (const std::string& product : refused)
    {
        Transaction transaction;
        transaction.state = TransactionState::kFailed;
        transaction.productIdentifier = product;
        transaction.error = UnrecordedError();
        batches.push_back({transaction});
    }
    for (const std::vector<Transaction>& batch : batches)
    {
        const std::vector<TransactionObserver*> observers = m_Observers;
        for (TransactionObserver* observer : observers)
            if (std::find(m_Observers.begin(), m_Observers.end(), observer) != m_Observers.end())
            {
                observer->UpdatedTransactions(batch);
                ++delivered;
            }
    }

    std::vector<Delivery> redeliveries;
    redeliveries.swap(m_Redeliveries);
    for (const Delivery& delivery : redeliveries)
        if (std::find(m_Observers.begin(), m_Observers.end(), delivery.observer) != m_Observers.end())
        {
            delivery.observer->UpdatedTransactions(delivery.transactions);
            ++delivered;
        }

    for (; m_RestoresAsked > 0; --m_RestoresAsked)
    {
        std::vector<Transaction> restored;
        for (const std::string& product : m_Config.restorable)
        {
            Transaction transaction;
            transaction.state = TransactionState::kRestored;
            transaction.productIdentifier = product;
            transaction.transactionIdentifier = std::to_string(m_NextTransaction++);
            transaction.receipt = "receipt-" + transaction.transactionIdentifier;
            restored.push_back(std::move(transaction));
        }
        // Restored transactions the queue cannot hold are not handed out: the restore fails.
        const bool kept = restored.empty() || SaveQueue();
        const Error error{1, "Restore failed", "The store could not restore the purchases"};
        const std::vector<TransactionObserver*> observers = m_Observers;
        for (TransactionObserver* observer : observers)
            if (std::find(m_Observers.begin(), m_Observers.end(), observer) != m_Observers.end())
            {
                if (m_Config.restoreFails || !kept)
                    observer->RestoreCompletedTransactionsFailed(error);
                else
                    observer->RestoreCompletedTransactionsFinished(restored);
                ++delivered;
            }
    }
    return delivered;
}

Config GameCatalogue()
{
    Config config;
    const char* const kinds[] = {"gems", "coins"};
    const char* const titles[][4] = {{"Gem pouch", "Gem bag", "Gem chest", "Gem vault"},
                                     {"Coin pouch", "Coin bag", "Coin chest", "Coin vault"}};
    const char* const amounts[][4] = {{"10", "32", "110", "225"}, {"10000", "32000", "110000", "225000"}};
    const double prices[] = {0.99, 2.99, 9.99, 19.99};
    for (int kind = 0; kind < 2; ++kind)
        for (int pack = 0; pack < 4; ++pack)
            config.products.push_back(
                {std::string("com.emberline.") + kinds[kind] + "." + amounts[kind][pack], titles[kind][pack], prices[pack]});
    return config;
}

Store& GetStore()
{
    if (s_Installed != nullptr)
        return *s_Installed;
    if (!s_Own)
    {
        const std::string home = Host::GetHomeFolder();
        const std::string path = home + "/" + kStoreFileName;
        struct stat status;
        bool opened = false;
        const bool present = stat(path.c_str(), &status) == 0;
        // A store file replaces the catalogue whole; one that cannot be used leaves no products.
        Config config = present ? Config{} : GameCatalogue();
        if (present && !S_ISREG(status.st_mode))
            std::fprintf(stderr, "Store: %s is not a regular file; the store has no products\n", path.c_str());
        else if (present)
        {
            const std::string text = ReadWholeFile(path, opened);
            std::string error;
            if (!opened)
                std::fprintf(stderr, "Store: %s cannot be read; the store has no products\n", path.c_str());
            else if (std::optional<Config> read = ParseConfig(text, path, error))
                config = std::move(*read);
            else
                std::fprintf(stderr, "Store: %s; the store has no products\n", error.c_str());
        }
        s_Own = std::make_unique<Store>(std::move(config), home + "/" + kStoreQueueFileName);
    }
    return *s_Own;
}

void SetStore(Store* store) { s_Installed = store; }

int PumpStore()
{
    if (s_Installed == nullptr && !s_Own)
        return 0;
    return GetStore().Pump();
}
}
