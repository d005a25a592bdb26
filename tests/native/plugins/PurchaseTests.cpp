#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/StoreKit/StoreKit.h"
#include "native/plugins/NativePlugins.h"

namespace
{
using StoreKit::TransactionState;

StoreKit::Config ConfigOf(const std::string& json)
{
    std::string error;
    std::optional<StoreKit::Config> config = StoreKit::ParseConfig(json, "store.json", error);
    EXPECT_TRUE(config.has_value()) << error;
    return config.value_or(StoreKit::Config{});
}

constexpr const char* kCatalogue = R"("products": [
    {"id": "pack.a1", "title": "Pile of coins", "price": 0.99},
    {"id": "pack.a3", "title": "Chest of coins", "price": 4.99}])";

// A store installed for one test, the plug-in's holder emptied before and after.
class PurchaseTest : public ::testing::Test
{
protected:
    void Install(const std::string& rest)
    {
        m_Store = std::make_unique<StoreKit::Store>(ConfigOf("{" + std::string(kCatalogue) + rest + "}"));
        StoreKit::SetStore(m_Store.get());
    }
    void SetUp() override { ResetPurchasePlugin(); }
    void TearDown() override
    {
        ResetPurchasePlugin();
        StoreKit::SetStore(nullptr);
    }
    // The statuses after each pump, until nothing more is delivered.
    std::vector<int> StatusesWhilePumping()
    {
        std::vector<int> statuses;
        while (m_Store->Pump() > 0)
            statuses.push_back(PurchaseStatus());
        return statuses;
    }
    // The reported transaction's "product|transaction", empty when none.
    static std::string Reported()
    {
        std::vector<char> buffer(1025, 'x');
        PurchaseGetTransaction(buffer.data());
        return buffer.data();
    }
    std::vector<std::string> Unfinished() const
    {
        std::vector<std::string> products;
        for (const StoreKit::Transaction& transaction : m_Store->UnfinishedTransactions())
            products.push_back(transaction.productIdentifier);
        return products;
    }

    std::unique_ptr<StoreKit::Store> m_Store;
};

struct PurchaseCase
{
    const char* name;
    const char* store;
    const char* product;
    int statusAfterCall;
    std::vector<int> statusesWhilePumping;
    std::vector<std::string> unfinished = {};
};

TEST_F(PurchaseTest, OnePurchaseEndsInTheStatusItsScriptGives)
{
    const PurchaseCase cases[] = {
        // Reported, and kept by the store until the scripts finish it (their grant saved).
        {"purchased", "", "pack.a3", 0, {0, 1}, {"pack.a3"}},
        {"cancelled", R"(, "payments": [[[{"state": "failed", "code": 2}]]])", "pack.a3", 0, {0, -2}},
        {"failed", R"(, "payments": [[[{"state": "failed", "code": 0}]]])", "pack.a3", 0, {0, -1}},
        // Never grantable: finished, and the purchase fails.
        {"no receipt", R"(, "payments": [[[{"receipt": false}]]])", "pack.a3", 0, {0, -1}},
        {"restored", R"(, "payments": [[[{"state": "restored"}]]])", "pack.a3", 0, {0, 1}, {"pack.a3"}},
        // A state the plug-in does not know ends the purchase as failed instead of leaving it waiting.
        {"unknown state", R"(, "payments": [[[{"state": "unknown"}]]])", "pack.a3", 0, {0, -1}},
        {"not in the catalogue", "", "pack.none", 0, {-1}},
        {"payments not allowed", R"(, "canMakePayments": false)", "pack.a3", -1, {}},
        {"two batches", R"(, "payments": [[[{"state": "purchasing"}], [{"state": "purchased"}]]])", "pack.a3", 0,
         {0, 0, 1}, {"pack.a3"}},
    };
    for (const PurchaseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetPurchasePlugin();
        Install(c.store);
        EXPECT_EQ(-1, PurchaseStatus());
        PurchaseProduct(c.product, "1");
        EXPECT_EQ(c.statusAfterCall, PurchaseStatus());
        EXPECT_EQ(c.statusesWhilePumping, StatusesWhilePumping());
        EXPECT_EQ(c.unfinished, Unfinished());
        StoreKit::SetStore(nullptr);
    }
}

TEST_F(PurchaseTest, ASecondPurchaseWhileTheFirstRunsIsIgnoredAndOneAfterItStartsAnew)
{
    Install(R"(, "payments": [[[{"state": "failed", "code": 2}]]])");
    PurchaseProduct("pack.a3", "1");
    PurchaseProduct("pack.a1", "1");
    EXPECT_EQ((std::vector<int>{0, -2}), StatusesWhilePumping());
    EXPECT_EQ(1u, m_Store->PaymentsAdded());
    // Finished (cancelled): the next call replaces it, and the store's default buys.
    PurchaseProduct("pack.a1", "1");
    EXPECT_EQ(0, PurchaseStatus());
    EXPECT_EQ((std::vector<int>{0, 1}), StatusesWhilePumping());
    EXPECT_EQ(2u, m_Store->PaymentsAdded());
}

TEST_F(PurchaseTest, APurchasedTransactionIsFinishedOnlyWhenTheScriptsSaySo)
{
    Install(R"(, "payments": [[[{"state": "purchasing", "transaction": 0}, {"state": "purchased", "transaction": 1}]]])");
    EXPECT_EQ("", Reported());
    PurchaseProduct("pack.a3", "1");
    EXPECT_EQ((std::vector<int>{0, 1}), StatusesWhilePumping());
    const std::string id = m_Store->UnfinishedTransactions().at(0).transactionIdentifier;
    EXPECT_EQ("pack.a3|" + id, Reported());
    EXPECT_EQ(std::vector<std::string>{"pack.a3"}, Unfinished());
    // Handed to the next purchase's observer before it is finished: already reported in this
    // process, so neither reported again nor finished; the next purchase waits for its own.
    PurchaseProduct("pack.a3", "1");
    m_Store->Pump();
    EXPECT_EQ(0, PurchaseStatus());
    EXPECT_EQ(std::vector<std::string>{"pack.a3"}, Unfinished());
    EXPECT_EQ((std::vector<int>{1}), StatusesWhilePumping());
    const std::string second = Reported();
    EXPECT_NE("pack.a3|" + id, second);
    PurchaseFinish();
    PurchaseFinish();
    EXPECT_EQ(std::vector<std::string>{"pack.a3"}, Unfinished()) << "only the reported one is finished";
    EXPECT_EQ(id, m_Store->UnfinishedTransactions().at(0).transactionIdentifier);
    EXPECT_EQ(1, PurchaseStatus()) << "the status protocol is unchanged by the finish";
}

TEST_F(PurchaseTest, AFailedAttemptDoesNotStopTheNextPurchaseOfThePack)
{
    // Each failure, then a purchase of the same pack with the store's default (purchased).
    const std::pair<const char*, const char*> cases[] = {
        {"no receipt", R"(, "payments": [[[{"receipt": false}]]])"},
        {"unknown state", R"(, "payments": [[[{"state": "unknown"}]]])"},
        {"restored without a receipt", R"(, "payments": [[[{"state": "restored", "receipt": false}]]])"},
    };
    for (const auto& [name, script] : cases)
    {
        SCOPED_TRACE(name);
        ResetPurchasePlugin();
        Install(script);
        PurchaseProduct("pack.a3", "1");
        EXPECT_EQ((std::vector<int>{0, -1}), StatusesWhilePumping());
        EXPECT_EQ(std::vector<std::string>{}, Unfinished());
        PurchaseProduct("pack.a3", "1");
        EXPECT_EQ((std::vector<int>{0, 1}), StatusesWhilePumping());
        EXPECT_EQ(2u, m_Store->PaymentsAdded());
        PurchaseFinish();
        EXPECT_EQ(std::vector<std::string>{}, Unfinished());
        StoreKit::SetStore(nullptr);
    }
}

TEST_F(PurchaseTest, ALateTransactionOfAnotherPackWaitsForAPurchaseOfItsOwnPack)
{
    // The pack.a3 payment's update carries a purchased pack.a1 transaction (of an earlier payment).
    Install(R"(, "payments": [[[{"state": "purchased", "product": "pack.a1", "transaction": 1}],
                              [{"state": "purchased"}]],
                             [[{"state": "failed", "code": 2}]]])");
    PurchaseProduct("pack.a3", "1");
    EXPECT_EQ((std::vector<int>{0, 0, 1}), StatusesWhilePumping());
    EXPECT_EQ(0u, Reported().rfind("pack.a3|", 0));
    PurchaseFinish();
    EXPECT_EQ(std::vector<std::string>{"pack.a1"}, Unfinished());
    // The next pack.a1 purchase is given it at once, before its own payment's cancel.
    PurchaseProduct("pack.a1", "1");
    const std::vector<int> statuses = StatusesWhilePumping();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(1, statuses.front());
    EXPECT_EQ(1, PurchaseStatus()) << "a later cancel of another transaction does not undo it";
    PurchaseFinish();
    EXPECT_EQ(std::vector<std::string>{}, Unfinished());
}

TEST_F(PurchaseTest, AResumeReportsWhatIsLeftUnfinishedOfAnyPackAndGivesWayToAPurchase)
{
    Install("");
    PurchaseResume();
    EXPECT_EQ(-1, PurchaseStatus()) << "nothing unfinished: no resume";
    PurchaseProduct("pack.a1", "1");
    StatusesWhilePumping();
    ResetPurchasePlugin();  // the reported transaction is not finished, as after a crash
    PurchaseResume();
    EXPECT_EQ(0, PurchaseStatus());
    EXPECT_EQ((std::vector<int>{1}), StatusesWhilePumping());
    EXPECT_EQ(0u, Reported().rfind("pack.a1|", 0));
    PurchaseFinish();
    EXPECT_EQ(std::vector<std::string>{}, Unfinished());
    PurchaseResume();
    EXPECT_EQ(1, PurchaseStatus()) << "nothing more to resume: the finished purchase stays";

    // A purchase replaces a resume that waits; its own observer is handed the same transactions.
    PurchaseProduct("pack.a3", "1");
    StatusesWhilePumping();
    ResetPurchasePlugin();
    PurchaseResume();
    PurchaseProduct("pack.a1", "1");
    EXPECT_EQ(0, PurchaseStatus());
    m_Store->Pump();
    EXPECT_EQ(3u, m_Store->PaymentsAdded());
    EXPECT_EQ(std::vector<std::string>{"pack.a3"}, Unfinished()) << "another pack's: left for a resume";
}

// A store with a queue file in a fresh folder, as the player makes it.
class StoreQueueTest : public PurchaseTest
{
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        m_Folder = std::filesystem::temp_directory_path() / ("store-queue-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override
    {
        PurchaseTest::TearDown();
        std::filesystem::remove_all(m_Folder);
    }
    // A new store on the same queue, as after the player's restart.
    void Restart(const std::string& rest = "")
    {
        ResetPurchasePlugin();
        StoreKit::SetStore(nullptr);
        m_Store = std::make_unique<StoreKit::Store>(ConfigOf("{" + std::string(kCatalogue) + rest + "}"), Queue());
        StoreKit::SetStore(m_Store.get());
    }
    std::string Queue() const { return (m_Folder / "store-queue.json").string(); }

    std::filesystem::path m_Folder;
};

TEST_F(StoreQueueTest, UnfinishedTransactionsAndChargesOutliveTheStore)
{
    const std::string script = R"(, "payments": [[[{"state": "purchased"}]], [[{"state": "failed", "code": 2}]]])";
    Restart(script);
    PurchaseProduct("pack.a3", "1");
    StatusesWhilePumping();
    const std::string reported = Reported();
    // Killed before the grant was saved: the next start's resume gets the same transaction.
    Restart(script);
    EXPECT_EQ(std::vector<std::string>{"pack.a3"}, Unfinished());
    ASSERT_EQ(1u, m_Store->Charges().size());
    EXPECT_EQ("pack.a3", m_Store->Charges()[0].productIdentifier);
    PurchaseResume();
    EXPECT_EQ((std::vector<int>{1}), StatusesWhilePumping());
    EXPECT_EQ(reported, Reported());
    PurchaseFinish();
    // The script goes on where it was: the second payment is cancelled, and the ids stay unique.
    Restart(script);
    EXPECT_EQ(std::vector<std::string>{}, Unfinished());
    PurchaseProduct("pack.a1", "1");
    EXPECT_EQ((std::vector<int>{0, -2}), StatusesWhilePumping());
    PurchaseProduct("pack.a1", "1");
    StatusesWhilePumping();
    EXPECT_NE(reported.substr(reported.find('|')), Reported().substr(Reported().find('|')));
    EXPECT_EQ(2u, m_Store->Charges().size());
}

TEST_F(StoreQueueTest, AQueueThatCannotBeReadIsSetAsideAndTheStoreStartsEmpty)
{
    // Each case's text, and what the line says after the file's name.
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"not JSON", "{\"unfinished\": [", "not valid JSON"},
        {"a bad transaction", R"({"unfinished": [{"transaction": "x1", "state": "purchased"}]})",
         "unfinished[0].transaction is not a transaction number"},
        {"a bad state", R"({"unfinished": [{"transaction": "7", "state": "sold"}]})", "unfinished[0].state names no"},
        {"a transaction beyond 2^64", R"({"nextTransaction": 1000, "unfinished": [
            {"transaction": "18446744073709551617", "product": "pack.a1", "state": "purchased"}]})",
         "unfinished[0].transaction is \"18446744073709551617\", not a transaction number from 1 to 9223372036854775807"},
        {"a charged transaction beyond 2^63", R"({"charged": [{"transaction": "9223372036854775808", "product": "pack.a1"}]})",
         "charged[0].transaction is \"9223372036854775808\", not a transaction number"},
        {"nextTransaction -5", R"({"nextTransaction": -5})",
         "nextTransaction is -5, not a whole number from 1 to 9223372036854775807"},
        {"nextTransaction 2^64 - 1", R"({"nextTransaction": 18446744073709551615})",
         "nextTransaction is 18446744073709551615, not a whole number"},
        {"nextTransaction 0", R"({"nextTransaction": 0})", "nextTransaction is 0, not a whole number"},
        {"paymentsAdded -1", R"({"paymentsAdded": -1, "nextTransaction": 1000})",
         "paymentsAdded is -1, not a whole number from 0"},
        {"a FIFO", "", "it is not a regular file"},
    };
    for (const auto& [name, text, why] : cases)
    {
        SCOPED_TRACE(name);
        std::filesystem::remove(Queue() + ".rejected");
        if (text.empty())
            ASSERT_EQ(0, mkfifo(Queue().c_str(), 0600));
        else
            std::ofstream(Queue()) << text;
        testing::internal::CaptureStderr();
        Restart();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find("Store: the queue file " + Queue() + " is set aside (" + Queue() +
                                               ".rejected): " + why))
            << said;
        EXPECT_TRUE(std::filesystem::exists(Queue() + ".rejected"));
        EXPECT_EQ(std::vector<std::string>{}, Unfinished());
        PurchaseProduct("pack.a1", "1");
        EXPECT_EQ((std::vector<int>{0, 1}), StatusesWhilePumping());
        // The lost queue's identifiers (numbered from 1000) may be in the game's ledger of grants,
        // which would refuse this purchase's pack: none of them is given again.
        ASSERT_EQ(1u, m_Store->Charges().size());
        EXPECT_GT(std::stoull(m_Store->Charges()[0].transactionIdentifier), 1000000u);
        std::filesystem::remove(Queue());
    }
}

// A home without its queue (deleted, or Documents moved to a new home), or with one that does not
// say where the numbering stands: the game's ledger may hold the numbers the lost queue gave from
// 1000 on, so none of them is given again, and the console says how the numbering starts.
TEST_F(StoreQueueTest, AQueueWithoutItsNumberingNumbersFromTheClockAndPastItsOwnTransactions)
{
    struct Case
    {
        const char* name;
        const char* text; // nullptr: no queue file
        const char* said;
        uint64_t past;
    };
    const Case cases[] = {
        {"no queue file", nullptr, "Store: there is no queue file ", 1000000},
        {"{}", "{}", " has no nextTransaction; transactions are numbered from ", 1000000},
        {"no nextTransaction", R"({"paymentsAdded": 3, "unfinished": [], "charged": [{"transaction": "1002", "product": "pack.a1"}]})",
         " has no nextTransaction; transactions are numbered from ", 1000000},
        {"no nextTransaction, a transaction past the clock", R"({"unfinished": [
            {"transaction": "9000000000000000000", "product": "pack.a3", "state": "purchased", "receipt": "r"}]})",
         " has no nextTransaction; transactions are numbered from 9000000000000000001", 9000000000000000000u},
        {"nextTransaction behind its transactions", R"({"nextTransaction": 1000, "charged": [{"transaction": "1004", "product": "pack.a1"}]})",
         ": nextTransaction 1000 is not past its transaction 1004; transactions are numbered from 1005", 1004},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(Queue());
        if (test.text != nullptr)
            std::ofstream(Queue()) << test.text;
        testing::internal::CaptureStderr();
        Restart();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find(test.said)) << said;
        EXPECT_EQ(std::string::npos, said.find("set aside")) << said;
        EXPECT_FALSE(std::filesystem::exists(Queue() + ".rejected"));
        const size_t charged = m_Store->Charges().size();
        PurchaseProduct("pack.a1", "1");
        EXPECT_EQ((std::vector<int>{0, 1}), StatusesWhilePumping());
        ASSERT_EQ(charged + 1, m_Store->Charges().size());
        EXPECT_GT(std::stoull(m_Store->Charges().back().transactionIdentifier), test.past);
        // The queue now says where the numbering stands: the next start goes on from it, quietly.
        const std::string given = m_Store->Charges().back().transactionIdentifier;
        testing::internal::CaptureStderr();
        Restart();
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        PurchaseProduct("pack.a1", "1");
        StatusesWhilePumping();
        EXPECT_EQ(std::stoull(given) + 1, std::stoull(m_Store->Charges().back().transactionIdentifier));
    }
}

// The queue file cannot be written (a folder stands where its save writes first): a payment at that
// moment, or a transaction update of one taken before, is refused with nothing charged and no number
// handed out that the file does not hold; once the queue can be written, purchases go through.
TEST_F(StoreQueueTest, APaymentTheQueueCannotBeWrittenForIsRefusedWithNothingCharged)
{
    const std::string script = R"(, "payments": [[[{"state": "purchased"}]], [[{"state": "purchasing"}], [{"state": "purchased"}]]])";
    const std::string saving = Queue() + ".saving";
    const auto block = [&](bool blocked) {
        if (blocked)
        {
            std::filesystem::create_directories(saving);
            std::ofstream(saving + "/kept") << "kept";
        }
        else
            std::filesystem::remove_all(saving);
    };
    Restart(script);
    PurchaseProduct("pack.a1", "1");
    StatusesWhilePumping();
    ASSERT_EQ(1u, m_Store->Charges().size());
    const std::string first = m_Store->Charges()[0].transactionIdentifier;
    PurchaseFinish();

    struct Case
    {
        const char* name;
        // Blocked at the payment, or only after its first (purchasing) update.
        bool atThePayment;
    };
    for (const Case test : {Case{"at the payment", true}, Case{"at the purchased update", false}})
    {
        SCOPED_TRACE(test.name);
        ResetPurchasePlugin();
        const size_t added = m_Store->PaymentsAdded();
        block(test.atThePayment);
        testing::internal::CaptureStderr();
        PurchaseProduct("pack.a3", "1");
        std::vector<int> statuses;
        while (m_Store->Pump() > 0)
        {
            statuses.push_back(PurchaseStatus());
            block(true);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(-1, statuses.back()) << "the purchase fails as the store's failure";
        EXPECT_NE(std::string::npos, said.find("Store: cannot write the queue file " + saving)) << said;
        EXPECT_EQ(1u, m_Store->Charges().size()) << "nothing charged";
        EXPECT_EQ(std::vector<std::string>{}, Unfinished());
        if (test.atThePayment)
        {
            EXPECT_EQ(added, m_Store->PaymentsAdded()) << "the payment is not taken: its script's place stays";
        }
        block(false);
        // The restart reads what the file held, and the next purchase is charged under a new number.
        Restart(script);
        EXPECT_EQ(1u, m_Store->Charges().size());
        PurchaseProduct("pack.a3", "1");
        StatusesWhilePumping();
        ASSERT_EQ(2u, m_Store->Charges().size());
        EXPECT_EQ(1, PurchaseStatus());
        EXPECT_GT(std::stoull(m_Store->Charges()[1].transactionIdentifier), std::stoull(first));
        PurchaseFinish();
        EXPECT_EQ(std::vector<std::string>{}, Unfinished());
        // Back to one charge for the next case, as the file held before it.
        std::ofstream(Queue()) << R"({"paymentsAdded": 1, "nextTransaction": )" << std::stoull(m_Store->Charges()[1].transactionIdentifier) + 1
                               << R"(, "charged": [{"transaction": ")" << first << R"(", "product": "pack.a1"}]})";
        Restart(script);
    }
}

// A queue lost with a wrong clock, several times over: every fresh numbering lies above the numbers
// an earlier queue gave (1000 on, or the clock's milliseconds) and apart from the others.
TEST_F(StoreQueueTest, FreshNumberingsLieAboveEveryEarlierNumberAndApart)
{
    std::vector<uint64_t> starts;
    for (int i = 0; i < 8; ++i)
    {
        std::filesystem::remove(Queue());
        testing::internal::CaptureStderr();
        Restart();
        testing::internal::GetCapturedStderr();
        PurchaseProduct("pack.a1", "1");
        StatusesWhilePumping();
        ASSERT_EQ(1u, m_Store->Charges().size());
        const uint64_t number = std::stoull(m_Store->Charges()[0].transactionIdentifier);
        EXPECT_GE(number, uint64_t(1) << 62);
        EXPECT_LT(number, (uint64_t(1) << 62) + (uint64_t(1) << 61));
        for (uint64_t other : starts)
            EXPECT_NE(other, number);
        starts.push_back(number);
    }
}

TEST_F(PurchaseTest, RestoredIdentifiersAreCutAtTheBufferSize)
{
    std::string many = R"(, "restorable": [)";
    for (int i = 0; i < 60; ++i)
        many += std::string(i == 0 ? "" : ", ") + "\"pack.restorable." + std::to_string(100 + i) + "\"";
    Install(many + "]");
    EXPECT_EQ(-1, RestoreStatus());
    std::vector<char> buffer(1025, 'x');
    RestoreGetProductId(buffer.data());
    EXPECT_EQ(std::string(1025, '\0'), std::string(buffer.begin(), buffer.end())) << "no restore: the empty text";
    RestoreProduct();
    EXPECT_EQ(0, RestoreStatus());
    m_Store->Pump();
    EXPECT_EQ(1, RestoreStatus());
    RestoreGetProductId(buffer.data());
    std::string full;
    for (int i = 0; i < 60; ++i)
        full += "pack.restorable." + std::to_string(100 + i) + "|";
    EXPECT_EQ(full.substr(0, 1024), std::string(buffer.data()));
    EXPECT_EQ('\0', buffer[1024]);

    Install(R"(, "restoreFails": true)");
    RestoreProduct();
    m_Store->Pump();
    EXPECT_EQ(-1, RestoreStatus());
}

// The store screen's request for its packs' titles and prices: the known products in the store's
// order, each "identifier<TAB>title<TAB>price|", separators inside a title made blanks.
TEST_F(PurchaseTest, AProductsRequestAnswersTheKnownProductsWithTitleAndPrice)
{
    struct Case
    {
        const char* name;
        // The store file's body; none: the tests' catalogue.
        const char* store;
        const char* asked;
        int32_t answered;
        const char* info;
    };
    const Case cases[] = {
        {"two known, one not", nullptr, "pack.a3|pack.unknown|pack.a1", 1,
         "pack.a1\tPile of coins\t0.99 USD|pack.a3\tChest of coins\t4.99 USD|"},
        {"none known", nullptr, "pack.unknown", -1, ""},
        {"nothing asked", nullptr, "", -1, ""},
        {"a title with separators, another currency", R"("products": [{"id": "pack.b", "title": "Bag|of\tgems",
            "price": 2, "currency": "EUR"}])", "pack.b", 1, "pack.b\tBag of gems\t2.00 EUR|"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetPurchasePlugin();
        EXPECT_EQ(-1, ProductsStatus()) << "no request yet";
        m_Store = std::make_unique<StoreKit::Store>(ConfigOf("{" + std::string(c.store ? c.store : kCatalogue) + "}"));
        StoreKit::SetStore(m_Store.get());
        ProductsRequest(c.asked);
        EXPECT_EQ(0, ProductsStatus()) << "answered between frames";
        m_Store->Pump();
        EXPECT_EQ(c.answered, ProductsStatus());
        std::vector<char> buffer(1025, 'x');
        ProductsGetInfo(buffer.data());
        EXPECT_EQ(c.info, std::string(buffer.data()));
        EXPECT_EQ(-1, PurchaseStatus()) << "a products request buys nothing";
        EXPECT_EQ(0u, m_Store->PaymentsAdded());
    }
}

TEST(StoreFile, BadFieldsAreNamed)
{
    const std::pair<const char*, const char*> cases[] = {
        {"[1]", "store.json: (top level) is not an object"},
        {"{", "store.json: not valid JSON"},
        {R"({"products": [{"title": "x"}]})", "store.json: products[0].id is missing or empty"},
        {R"({"products": [{"id": "a", "price": "1"}]})", "store.json: products[0].price has the wrong type"},
        {R"({"payments": [[[{"state": "sold"}]]]})", "store.json: payments[0][0][0].state names no transaction state: \"sold\""},
        {R"({"payments": [[{}]]})", "store.json: payments[0][0] has the wrong type"},
        {R"({"canMakePayments": 1})", "store.json: canMakePayments has the wrong type"},
    };
    for (const auto& [text, expected] : cases)
    {
        std::string error;
        EXPECT_FALSE(StoreKit::ParseConfig(text, "store.json", error).has_value()) << text;
        EXPECT_EQ(expected, error);
    }
}

TEST(StoreFile, UnfinishedTransactionsAreRedeliveredToEveryNewObserver)
{
    StoreKit::Store store(ConfigOf(R"({"payments": [[[{"state": "purchased"}, {"state": "failed", "transaction": 1}]]]})"));
    struct Recorder : StoreKit::TransactionObserver
    {
        std::vector<size_t> sizes;
        void UpdatedTransactions(const std::vector<StoreKit::Transaction>& t) override { sizes.push_back(t.size()); }
    } first, second;
    store.AddObserver(&first);
    store.AddPayment("pack.a1");
    EXPECT_EQ(1, store.Pump());
    EXPECT_EQ(2u, store.UnfinishedTransactions().size());
    store.FinishTransaction(store.UnfinishedTransactions()[1].transactionIdentifier);
    store.AddObserver(&second);
    EXPECT_EQ(1, store.Pump());
    EXPECT_EQ(std::vector<size_t>{2}, first.sizes);
    EXPECT_EQ(std::vector<size_t>{1}, second.sizes);
    EXPECT_EQ(TransactionState::kPurchased, store.UnfinishedTransactions()[0].state);
    store.RemoveObserver(&second);
    store.AddObserver(&second);
    store.RemoveObserver(&second);
    EXPECT_EQ(0, store.Pump()) << "a removed observer's redelivery is dropped";
}
}
