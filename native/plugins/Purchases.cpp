// The purchase plug-in: a holder of the last purchase and the last restore, each a store-facing
// object with its payment-queue observer, over the device store (Platform/StoreKit). The store
// answers between frames; these objects only change their small status integers, which the
// scripts poll.
//
// Packs are granted on the device when the store reports a purchase: there is no server here to
// verify a receipt, so purchases are not verified. The store's catalogue holds consumable packs
// only, which a restore never brings back. A receipt is never written out, only its length.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/StoreKit/StoreKit.h"
#include "Runtime/Utilities/LogAssert.h"
#include "native/plugins/NativePlugins.h"

namespace
{
using StoreKit::Transaction;
using StoreKit::TransactionState;

// The device console.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    PrintLinesToConsole((std::string(line) + "\n").c_str());
}

// The quantity text's leading decimal digits after blanks and one sign; no digits give 0.
int32_t QuantityOf(const char* text)
{
    if (text == nullptr)
        return 0;
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(std::max<long>(std::min<long>(value, INT32_MAX), INT32_MIN));
}

class IAPPayment;

class IAPPaymentObserver final : public StoreKit::TransactionObserver
{
public:
    explicit IAPPaymentObserver(IAPPayment& payment) : m_Payment(payment) {}
    void UpdatedTransactions(const std::vector<Transaction>& transactions) override;

private:
    IAPPayment& m_Payment;
};

// Purchase status: 0 created, 1 running, 2 purchased, 3 cancelled, 4 payments not allowed, 5 failed.
// A purchased transaction is reported (status 2) but not finished: the scripts finish it
// (PurchaseFinish) once its grant is saved, so a pack the store took money for stays in the
// store's queue, and is delivered again after the next start, until the game has it for good.
class IAPPayment final : public StoreKit::ProductsRequestDelegate
{
public:
    // The transactions reported to the scripts in this process: a redelivery of one that the
    // scripts have not finished yet (their save failed) is left to the store for the next start.
    static std::set<std::string>& Reported()
    {
        static std::set<std::string> reported;
        return reported;
    }

    // resuming: no products request; the payment waits for the store to hand over the
    // transactions left unfinished, of any product.
    explicit IAPPayment(bool resuming = false) : resuming(resuming), m_Observer(*this)
    {
        if (resuming)
            status = 1;
        StoreKit::GetStore().AddObserver(&m_Observer);
    }

    ~IAPPayment() override
    {
        Log("IAPPayment.dealloc, observer refCount:%d", 1);
        StoreKit::Store& store = StoreKit::GetStore();
        if (m_Request != 0)
            store.CancelProductsRequest(m_Request);
        store.RemoveObserver(&m_Observer);
    }

    void Purchase(const std::string& productId, int32_t quantity)
    {
        if (status != 0)
        {
            Log("purchase error, status error, status:%d", status);
            return;
        }
        count = quantity;
        StoreKit::Store& store = StoreKit::GetStore();
        if (!store.CanMakePayments())
        {
            status = 4;
            Log("purchase error, canMakePayments NO");
            return;
        }
        product = productId;
        m_Request = store.StartProductsRequest({productId}, this);
        status = 1;
        Log("purchase start, id:%s", productId.c_str());
    }

    void DidReceiveResponse(const std::vector<StoreKit::Product>& products) override
    {
        m_Request = 0;
        Log("productsRequest, productsCount:%d", static_cast<int>(products.size()));
        if (products.empty())
        {
            status = 5;
            return;
        }
        for (const StoreKit::Product& found : products)
        {
            Log("productsRequest, title:%s, cost:%f, id:%s", found.localizedTitle.c_str(), found.price,
                found.identifier.c_str());
            StoreKit::GetStore().AddPayment(found.identifier);
        }
    }

    void PurchaseSuccess(const Transaction& transaction)
    {
        reportedProduct = transaction.productIdentifier;
        transactionIdentifier = transaction.transactionIdentifier;
        transactionReceipt = transaction.receipt;
        status = 2;
    }
    void PurchaseCancel()
    {
        status = 3;
        Log("purchaseCancel");
    }
    void PurchaseError()
    {
        status = 5;
        Log("purchaseError");
    }

    // Finishes the reported transaction, once.
    void Finish()
    {
        if (status != 2 || finished)
            return;
        finished = true;
        Log("IAPPaymentObserver.updatedTransactions, finishTransaction");
        StoreKit::GetStore().FinishTransaction(transactionIdentifier);
    }

    const bool resuming;
    int32_t status = 0;
    int32_t count = 1;
    bool finished = false;
    std::string product;
    std::string reportedProduct;
    std::string transactionIdentifier;
    std::string transactionReceipt;

private:
    IAPPaymentObserver m_Observer;
    uint64_t m_Request = 0;
};

void LogPurchased(const Transaction& transaction)
{
    Log("productIdentifier %s", transaction.productIdentifier.c_str());
    Log("transactionIdentifier %s", transaction.transactionIdentifier.c_str());
    Log("transactionReceipt (%zu bytes)", transaction.receipt.size());
}

// Transaction updates. A purchased or restored transaction with a receipt is reported to the
// scripts (status 2) when the purchase waits for it (status 1) and it is of the purchase's product
// (a resuming purchase takes any product); it is left to the scripts to finish. Any other one stays
// in the store, which hands it to the next purchase's observer, so that no pack the store took
// money for is lost or granted as another pack. One without a receipt can never be granted: it is
// finished, and fails a waiting purchase of its product. A failure, or a state this plug-in does not
// know, is finished and fails a waiting purchase of its product, so that nothing waits for ever.
// After a purchasing transaction no later transaction of the same update is finished here.
void IAPPaymentObserver::UpdatedTransactions(const std::vector<Transaction>& transactions)
{
    Log("IAPPaymentObserver.updatedTransactions");
    bool purchasing = false;
    StoreKit::Store& store = StoreKit::GetStore();
    for (const Transaction& transaction : transactions)
    {
        const bool own = m_Payment.resuming || transaction.productIdentifier == m_Payment.product;
        const bool waiting = own && m_Payment.status == 1;
        bool finish = true;
        switch (transaction.state)
        {
            case TransactionState::kPurchasing:
                Log("IAPPaymentObserver.updatedTransactions, SKPaymentTransactionStatePurchasing");
                purchasing = true;
                finish = false;
                break;
            case TransactionState::kPurchased:
            case TransactionState::kRestored:
            {
                Log(transaction.state == TransactionState::kPurchased
                        ? "IAPPaymentObserver.updatedTransactions, SKPaymentTransactionStatePurchased"
                        : "IAPPaymentObserver.updatedTransactions, SKPaymentTransactionStateRestored");
                LogPurchased(transaction);
                if (transaction.receipt.empty())
                {
                    // Without a receipt the purchase counts as failed.
                    if (waiting && !m_Payment.resuming)
                        m_Payment.PurchaseError();
                    break;
                }
                finish = false;
                std::set<std::string>& reported = IAPPayment::Reported();
                if (!waiting || reported.count(transaction.transactionIdentifier) != 0)
                    break;
                m_Payment.PurchaseSuccess(transaction);
                reported.insert(transaction.transactionIdentifier);
                break;
            }
            case TransactionState::kFailed:
                Log("IAPPaymentObserver.updatedTransactions, SKPaymentTransactionStateFailed");
                Log("error code %d", transaction.error.code);
                Log("error desc %s", transaction.error.localizedDescription.c_str());
                Log("error reason %s", transaction.error.localizedFailureReason.c_str());
                if (waiting && !m_Payment.resuming)
                {
                    if (transaction.error.code == StoreKit::kErrorPaymentCancelled)
                        m_Payment.PurchaseCancel();
                    else
                        m_Payment.PurchaseError();
                }
                break;
            default:
                Log("IAPPaymentObserver.updatedTransactions, unknown transaction state %d",
                    static_cast<int>(transaction.state));
                if (waiting && !m_Payment.resuming)
                    m_Payment.PurchaseError();
                break;
        }
        if (finish && !purchasing)
        {
            Log("IAPPaymentObserver.updatedTransactions, finishTransaction");
            store.FinishTransaction(transaction.transactionIdentifier);
        }
    }
    // The store hands a new observer everything unfinished at once: a resume that found nothing to
    // report in it is over.
    if (m_Payment.resuming && m_Payment.status == 1)
        m_Payment.status = 5;
}

class IAPRestore;

class IAPRestoreObserver final : public StoreKit::TransactionObserver
{
public:
    explicit IAPRestoreObserver(IAPRestore& restore) : m_Restore(restore) {}
    void UpdatedTransactions(const std::vector<Transaction>&) override {}
    void RestoreCompletedTransactionsFinished(const std::vector<Transaction>& transactions) override;
    void RestoreCompletedTransactionsFailed(const StoreKit::Error& error) override;

private:
    IAPRestore& m_Restore;
};

// Restore status: 0 created, 1 restoring, 2 finished, 3 failed.
class IAPRestore
{
public:
    IAPRestore() : m_Observer(*this) { StoreKit::GetStore().AddObserver(&m_Observer); }
    ~IAPRestore()
    {
        Log("IAPRestore.dealloc, observer refCount:%d", 1);
        StoreKit::GetStore().RemoveObserver(&m_Observer);
    }

    void Restore()
    {
        if (status != 0)
        {
            Log("restore error, status error, status:%d", status);
            return;
        }
        StoreKit::GetStore().RestoreCompletedTransactions();
        status = 1;
        Log("restore start");
    }
    void RestoreAdd(const std::string& identifier) { restoreProductId.push_back(identifier); }
    void RestoreSuccess()
    {
        status = 2;
        Log("restoreSuccess");
    }
    void RestoreError()
    {
        status = 3;
        Log("restoreError");
    }

    int32_t status = 0;
    std::vector<std::string> restoreProductId;

private:
    IAPRestoreObserver m_Observer;
};

void IAPRestoreObserver::RestoreCompletedTransactionsFinished(const std::vector<Transaction>& transactions)
{
    Log("paymentQueueRestoreCompletedTransactionsFinished");
    for (const Transaction& transaction : transactions)
        m_Restore.RestoreAdd(transaction.productIdentifier);
    m_Restore.RestoreSuccess();
}

void IAPRestoreObserver::RestoreCompletedTransactionsFailed(const StoreKit::Error& /*error*/)
{
    m_Restore.RestoreError();
}

// The store screen's request for its products' titles and prices, beside the purchases: status
// -1 none, 0 running, 1 answered (with none known: -1 again).
class ProductsQuery final : public StoreKit::ProductsRequestDelegate
{
public:
    explicit ProductsQuery(const std::vector<std::string>& identifiers)
        : m_Request(StoreKit::GetStore().StartProductsRequest(identifiers, this))
    {
    }
    ~ProductsQuery() override
    {
        if (m_Request != 0)
            StoreKit::GetStore().CancelProductsRequest(m_Request);
    }

    void DidReceiveResponse(const std::vector<StoreKit::Product>& found) override
    {
        m_Request = 0;
        products = found;
        status = found.empty() ? -1 : 1;
    }

    int32_t status = 0;
    std::vector<StoreKit::Product> products;

private:
    uint64_t m_Request;
};

std::unique_ptr<ProductsQuery>& Query()
{
    static std::unique_ptr<ProductsQuery>* query = new std::unique_ptr<ProductsQuery>;
    return *query;
}

// A title with the answer's separators made blanks.
std::string Field(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '|' || c == '\t' || c == '\0'; }, ' ');
    return text;
}

// Made on first use, kept for the process.
struct IAPPluginHolder
{
    std::unique_ptr<IAPPayment> payment;
    std::unique_ptr<IAPRestore> restore;
};

IAPPluginHolder& Holder()
{
    static IAPPluginHolder* holder = new IAPPluginHolder;
    return *holder;
}

constexpr size_t kRestoreTextBytes = 1024;

// At most 1024 bytes of the text, the rest of those bytes NUL, and a NUL at byte 1024.
void CopyText(const std::string& text, char* buffer)
{
    const size_t kept = std::min(text.size(), kRestoreTextBytes);
    std::memcpy(buffer, text.data(), kept);
    std::memset(buffer + kept, 0, kRestoreTextBytes - kept);
    buffer[kRestoreTextBytes] = '\0';
}
}

extern "C"
{
void PurchaseProduct(const char* productId, const char* quantityText)
{
    IAPPluginHolder& holder = Holder();
    // A resume gives way: the new purchase's observer is handed the same unfinished transactions.
    if (holder.payment && (holder.payment->status != 1 || holder.payment->resuming))
        holder.payment.reset();
    if (holder.payment)
        return;
    holder.payment = std::make_unique<IAPPayment>();
    holder.payment->Purchase(productId != nullptr ? productId : "", QuantityOf(quantityText));
}

int32_t PurchaseStatus()
{
    const IAPPluginHolder& holder = Holder();
    if (!holder.payment)
        return -1;
    switch (holder.payment->status)
    {
        case 1: return 0;
        case 2: return 1;
        case 3: return -2;
        default: return -1;
    }
}

void PurchaseGetTransaction(char* buffer)
{
    if (buffer == nullptr)
        return;
    const IAPPluginHolder& holder = Holder();
    std::string text;
    if (holder.payment && holder.payment->status == 2)
        text = holder.payment->reportedProduct + "|" + holder.payment->transactionIdentifier;
    CopyText(text, buffer);
}

void PurchaseFinish()
{
    if (Holder().payment)
        Holder().payment->Finish();
}

void PurchaseResume()
{
    IAPPluginHolder& holder = Holder();
    if (holder.payment && holder.payment->status == 1)
        return;
    const std::vector<Transaction> unfinished = StoreKit::GetStore().UnfinishedTransactions();
    if (unfinished.empty())
        return;
    holder.payment.reset();
    holder.payment = std::make_unique<IAPPayment>(/*resuming=*/true);
    Log("purchase resume, unfinished:%d", static_cast<int>(unfinished.size()));
}

void RestoreProduct()
{
    IAPPluginHolder& holder = Holder();
    holder.restore.reset();
    holder.restore = std::make_unique<IAPRestore>();
    holder.restore->Restore();
}

int32_t RestoreStatus()
{
    const IAPPluginHolder& holder = Holder();
    if (!holder.restore)
        return -1;
    switch (holder.restore->status)
    {
        case 1: return 0;
        case 2: return 1;
        default: return -1;
    }
}

void ProductsRequest(const char* identifiers)
{
    std::vector<std::string> asked;
    const std::string text = identifiers != nullptr ? identifiers : "";
    for (size_t start = 0; start <= text.size();)
    {
        const size_t bar = std::min(text.find('|', start), text.size());
        if (bar > start)
            asked.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    Query().reset();
    Query() = std::make_unique<ProductsQuery>(asked);
}

int32_t ProductsStatus() { return Query() ? Query()->status : -1; }

void ProductsGetInfo(char* buffer)
{
    if (buffer == nullptr)
        return;
    std::string text;
    if (Query() && Query()->status == 1)
        for (const StoreKit::Product& product : Query()->products)
        {
            char price[64];
            std::snprintf(price, sizeof price, "%.2f %s", product.price, Field(product.currencyCode).c_str());
            text += Field(product.identifier) + "\t" + Field(product.localizedTitle) + "\t" + price + "|";
        }
    CopyText(text, buffer);
}

void RestoreGetProductId(char* buffer)
{
    if (buffer == nullptr)
        return;
    const IAPPluginHolder& holder = Holder();
    const std::vector<std::string> identifiers =
        holder.restore ? holder.restore->restoreProductId : std::vector<std::string>{};
    std::string text;
    for (const std::string& identifier : identifiers)
        text += identifier + "|";
    CopyText(text, buffer);
}
}

void ResetPurchasePlugin()
{
    Holder().payment.reset();
    Holder().restore.reset();
    Query().reset();
    IAPPayment::Reported().clear();
}
