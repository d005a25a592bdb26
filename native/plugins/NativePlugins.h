#pragma once
// The native plug-in functions the game's scripts reach by platform invoke ([DllImport
// ("__Internal")]): analytics, advertising, the device's date parts and a modal message box. The
// analytics and advertising services of the handheld are not on this machine: their calls are
// recorded in the journal file of the home folder (Host::AppendJournalLine), one line a call, so
// that a run can be checked afterwards. Keys handed to them are never written out, only their
// length. Main thread only.

#include <cstddef>
#include <cstdint>

extern "C"
{
// One analytics event parameter as the scripts lay it out: two UTF-8 texts.
struct TallyoData
{
    const char* key;
    const char* value;
};

void Tallyo_StartSession(const char* applicationKey);
void Tallyo_logEvent(const char* eventName);
void Tallyo_logEventwithParameters(const char* eventName, const TallyoData* parameters, int32_t count);
void Tallyo_logEventwithTimed(const char* eventName, int32_t timed);
void Tallyo_logEventwithParameterswithTimed(const char* eventName, const TallyoData* parameters, int32_t count,
                                            int32_t timed);
void Tallyo_endTimedEvent(const char* eventName);
void Tallyo_endTimedEventwithParameters(const char* eventName, const TallyoData* parameters, int32_t count);

// The parts of the current local date and time (localtime_r under the process's time zone); each
// call reads the clock anew.
int32_t GetIOSYearVal();
int32_t GetIOSMonthVal();
int32_t GetIOSDayVal();
int32_t GetIOSHourVal();
int32_t GetIOSMinVal();
int32_t GetIOSSecVal();

// A modal alert (Platform/Host/AlertView.h): the first title is the cancel button ("OK" when count
// is 0 or less), the others follow in order; returns the pressed button's index. It blocks
// without running the player's frame driver, so no frame runs inside the script call.
int32_t MessgeBoxMore(const char* title, const char* message, int32_t count, const char* const* buttons);

void Plakard_Initialize(const char* key);
void Plakard_Show(int32_t flag);
void Plakard_Hide();

// Purchases and restores through the device store (Platform/StoreKit, Purchases.cpp). The results
// arrive between frames; the scripts poll the two statuses once a frame.
// Starts a purchase of the product unless one is still running (then the call is ignored).
void PurchaseProduct(const char* productId, const char* quantityText);
// -1 failed or no purchase, 0 running, 1 purchased, -2 cancelled.
int32_t PurchaseStatus();
// Beside the 22 registered names, the three a purchase needs so that no paid pack is lost: the
// purchased transaction's product and identifier ("product|transaction", written as
// RestoreGetProductId writes, empty unless PurchaseStatus is 1); its finishing, which the scripts
// ask for once the grant is saved; and a resume, which has the store hand over the transactions
// left unfinished (by an earlier run, or a purchase that ended first) unless a purchase is
// running; the resume reports them through PurchaseStatus as a purchase does, and gives way to
// the next PurchaseProduct.
void PurchaseGetTransaction(char* buffer);
void PurchaseFinish();
void PurchaseResume();
// The store screen's products request, beside the registered names: asks the store about the
// identifiers ("id|id|..."), dropping an earlier request; its status -1 (no request, or none of
// them known), 0 running, 1 answered; and the answer, written as RestoreGetProductId writes:
// "identifier<TAB>title<TAB>price|" per known product in the store's order, the price as
// "0.99 USD" (separators inside a field are made blanks).
void ProductsRequest(const char* identifiers);
int32_t ProductsStatus();
void ProductsGetInfo(char* buffer);
// Starts a restore of completed transactions, dropping any earlier restore.
void RestoreProduct();
// -1 failed, not started or no restore, 0 running, 1 finished.
int32_t RestoreStatus();
// Writes the restored identifiers, each followed by "|", into the first 1024 bytes of buffer (cut
// there, the rest NUL) and a NUL at byte 1024: buffer holds at least 1025 bytes.
void RestoreGetProductId(char* buffer);
}

// Ends the held purchase and restore (tests, between cases).
void ResetPurchasePlugin();

