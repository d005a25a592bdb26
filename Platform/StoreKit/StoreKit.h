#pragma once
// The device store's kit as this machine has it: a local store with a product catalogue (identifier,
// title, price), a can-make-payments switch and a script of what happens to each payment, in batches
// of transaction updates. Products requests, transaction updates and restores are answered through
// the delegate and observers, never inside the call that asked: the answers are queued and
// delivered on the main thread by Pump, which the player calls once between frames (tests call it
// themselves). A transaction that is not finished stays in the queue; every observer added later
// is handed the unfinished ones in one update (the store's redelivery).
//
// The player's store reads its catalogue and script from the home folder's store file
// (kStoreFileName, Config below); without that file it offers the game's own products
// (GameCatalogue), each payment purchased, as the device's store knows the maker's products. Like the device's
// store it outlives the application: its queue (the unfinished transactions, the payments taken
// and every purchase charged) is kept in the home folder's queue file (kStoreQueueFileName),
// written before a transaction is delivered and after one is finished, so a transaction that was
// delivered but not finished when the player stopped (or was killed) is delivered again after the
// next start; a payment it cannot write the queue for is refused before anything is charged.
// Tests install a store of their own with SetStore.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace StoreKit
{
// The store file's name in the home folder.
inline constexpr const char* kStoreFileName = "store.json";
// The store's queue in the home folder: {"paymentsAdded": n, "nextTransaction": n, "unfinished":
// [{"transaction", "product", "state", "receipt", "code"}], "charged": [{"transaction",
// "product"}]}; "charged" lists every transaction that reached the purchased state, in order.
inline constexpr const char* kStoreQueueFileName = "store-queue.json";
// The error code of a payment that the user cancelled.
inline constexpr int32_t kErrorPaymentCancelled = 2;
// The error code of a payment that the store could not record (its queue file cannot be written):
// refused before anything is charged, its failed transaction without a number.
inline constexpr int32_t kErrorUnrecorded = 0;

enum class TransactionState : int32_t
{
    kPurchasing = 0,
    kPurchased = 1,
    kFailed = 2,
    kRestored = 3,
    // A state the store reports that the client does not know.
    kUnknown = 4,
};

struct Product
{
    std::string identifier;
    std::string localizedTitle;
    double price = 0.0;
    // The price's currency, an ISO 4217 code.
    std::string currencyCode = "USD";
};

struct Error
{
    int32_t code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason;
};

struct Transaction
{
    TransactionState state = TransactionState::kPurchasing;
    std::string productIdentifier;
    std::string transactionIdentifier;
    // Empty when the store gave none.
    std::string receipt;
    // Set for failed transactions.
    Error error;
};

// One scripted update of a payment's transaction. Entries of one payment with the same
// transactionIndex are one transaction whose state moves on; product, when set, makes the entry a
// transaction of another product (a late update of another payment).
struct ScriptedTransaction
{
    TransactionState state = TransactionState::kPurchased;
    bool hasReceipt = true;
    int32_t errorCode = 0;
    int32_t transactionIndex = 0;
    std::optional<std::string> product;
};
using ScriptedBatch = std::vector<ScriptedTransaction>;
// What happens to one payment: its batches, one delivered per Pump.
using PaymentScript = std::vector<ScriptedBatch>;

struct Config
{
    std::vector<Product> products;
    bool canMakePayments = true;
    // Scripts taken in order by the payments added, whatever their product; a payment beyond them
    // is purchased with a receipt in one batch.
    std::vector<PaymentScript> payments;
    // The identifiers that a restore of completed transactions reports, in order; restoreFails
    // makes it fail instead.
    std::vector<std::string> restorable;
    bool restoreFails = false;
};

// The game's eight currency packs (the identifiers the game requests, with their titles and
// prices), the catalogue of a home without a store file: every payment is purchased.
Config GameCatalogue();

// Reads a store file: {"canMakePayments": bool, "products": [{"id", "title", "price", "currency"}],
// "payments": [[[{"state": "purchasing"|"purchased"|"failed"|"restored"|"unknown",
// "receipt": bool, "code": int, "transaction": int, "product": id}, ...], ...], ...],
// "restorable": [ids], "restoreFails": bool}. Every key is optional. A bad file gives nullopt and
// the error, naming the file and the field.
std::optional<Config> ParseConfig(const std::string& text, const std::string& fileName, std::string& error);

class ProductsRequestDelegate
{
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void DidReceiveResponse(const std::vector<Product>& products) = 0;
};

class TransactionObserver
{
public:
    virtual ~TransactionObserver() = default;
    virtual void UpdatedTransactions(const std::vector<Transaction>& transactions) = 0;
    virtual void RestoreCompletedTransactionsFinished(const std::vector<Transaction>& /*transactions*/) {}
    virtual void RestoreCompletedTransactionsFailed(const Error& /*error*/) {}
};

// A purchase the store took money for: the transaction that reached the purchased state.
struct Charge
{
    std::string transactionIdentifier;
    std::string productIdentifier;
};

class Store
{
public:
    // With a queue path the store reads its queue from that file (a damaged one is reported on the
    // console and set aside as "<path>.rejected") and keeps it there; without one it lives in memory
    // and numbers its transactions from 1000. A queue that is missing, damaged or without its
    // nextTransaction numbers them afresh, from a random point above every number an earlier queue
    // could give whatever the clock (said on the console), so that no number a lost queue gave,
    // which the game's ledger may hold, is given again. A payment, a transaction update or a
    // restore that the queue file cannot be written for does not happen: the payment is refused
    // (one failed update of its product, without a number, code kErrorUnrecorded), nothing is
    // charged, and no number is handed out that the file does not hold.
    explicit Store(Config config, std::string queuePath = {});

    bool CanMakePayments() const { return m_Config.canMakePayments; }
    const Config& GetConfig() const { return m_Config; }

    // A products request for these identifiers; the response (the known ones, in catalogue order)
    // comes at the next Pump. Returns the request's handle for CancelProductsRequest.
    uint64_t StartProductsRequest(const std::vector<std::string>& identifiers, ProductsRequestDelegate* delegate);
    void CancelProductsRequest(uint64_t request);

    // The default payment queue. Observers are not owned; a removed observer gets nothing more.
    void AddObserver(TransactionObserver* observer);
    void RemoveObserver(TransactionObserver* observer);
    void AddPayment(const std::string& productIdentifier);
    void FinishTransaction(const std::string& transactionIdentifier);
    void RestoreCompletedTransactions();

    // Delivers what is due: every products response, then for every payment its next batch (to
    // every observer), then redeliveries and restore results. Returns the number of deliveries.
    int Pump();

    // The transactions not finished yet, in the order they began.
    std::vector<Transaction> UnfinishedTransactions() const;
    size_t PaymentsAdded() const { return m_PaymentsAdded; }
    const std::vector<Charge>& Charges() const { return m_Charges; }

private:
    struct PendingPayment
    {
        std::string product;
        PaymentScript script;
        size_t nextBatch = 0;
        std::vector<std::string> transactionIds;
        // The queue could not hold the payment: its one update is a failure without a number.
        bool refused = false;
    };
    struct PendingRequest
    {
        uint64_t handle;
        std::vector<std::string> identifiers;
        ProductsRequestDelegate* delegate;
    };
    struct Delivery
    {
        TransactionObserver* observer;
        std::vector<Transaction> transactions;
    };

    Transaction& Record(PendingPayment& payment, const ScriptedTransaction& entry);
    void LoadQueue();
    void SetQueueAside(const std::string& what);
    void NumberAfresh();
    // False, after a line saying why, when the queue file could not be written.
    bool SaveQueue() const;

    Config m_Config;
    uint64_t m_NextHandle = 1;
    uint64_t m_NextTransaction = 1000;
    size_t m_PaymentsAdded = 0;
    std::vector<PendingRequest> m_Requests;
    std::vector<TransactionObserver*> m_Observers;
    std::vector<PendingPayment> m_Payments;
    std::vector<Delivery> m_Redeliveries;
    int m_RestoresAsked = 0;
    // Every transaction delivered and not finished, by identifier, with its order of beginning.
    std::map<std::string, std::pair<uint64_t, Transaction>> m_Unfinished;
    std::vector<Charge> m_Charges;
    std::string m_QueuePath;
};

// The store in use: the installed one, else the player's own, made on first use from the home
// folder's store file (an unreadable file is reported on the console and gives an empty store).
Store& GetStore();
// Installs a store (the caller keeps it alive); null returns to the player's own.
void SetStore(Store* store);
// Pumps the store in use if there is one; the player calls it between frames.
int PumpStore();
}
