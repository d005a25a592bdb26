// The console writer of the class library's output, and script downloads.

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr const char* kDisposedMessage = "WWW class has already been disposed.";

void ZentroLogWriter_CUSTOM_WriteStringToZentroLog(MonoString* text)
{
    if (text == nullptr)
        return;
    char* utf8 = mono_string_to_utf8(text);
    if (utf8 == nullptr)
        return;
    console_printf("%s", utf8);
    mono_free(utf8);
}

MonoClass* CommonClass(int32_t index)
{
    MonoManager* host = GetMonoManagerPtr();
    return host != nullptr ? host->GetCommonClasses().GetClass(index) : nullptr;
}

// The handle's one field is the download's address.
WWW* GetDownload(MonoObject* self)
{
    return GetPlainHandle<WWW>(self);
}

void SetDownload(MonoObject* self, WWW* download)
{
    SetPlainHandle(self, download);
}

WWW* DownloadOrRaise(MonoObject* self)
{
    WWW* download = GetDownload(self);
    if (download == nullptr)
        RaiseNullExceptionWithMessage("%s", kDisposedMessage);
    return download;
}

// A managed array holds at most 2^31-1 elements; a larger body, or one the runtime has no room
// for, raises the managed out-of-memory exception.
MonoArray* NewByteArray(const uint8_t* bytes, size_t size)
{
    MonoArray* array = size <= static_cast<size_t>(INT32_MAX)
                           ? mono_array_new(mono_domain_get(), CommonClass(kCommonByte), size)
                           : nullptr;
    if (array == nullptr)
        RaiseSystemException("OutOfMemoryException", "WWW: a byte array of %zu bytes cannot be made", size);
    if (size != 0)
        memcpy(mono_array_addr(array, char, 0), bytes, size);
    return array;
}

// A header name or value as text. The conversion stops at a NUL; one is kept at the end then, so
// that the download refuses the field instead of sending what comes before it.
std::string HeaderText(MonoString* text)
{
    std::string converted = ScriptingStringToCpp(text);
    if (text == nullptr || converted.find('\0') != std::string::npos)
        return converted;
    const mono_unichar2* units = mono_string_chars(text);
    const mono_unichar2* end = units + mono_string_length(text);
    if (std::find(units, end, mono_unichar2(0)) != end)
        converted += '\0';
    return converted;
}

// Finalizer and Dispose: a disposed handle (the field clear) is left alone.
void WWW_CUSTOM_DestroyWWW(MonoObject* self, MonoBoolean cancel)
{
    WWW* download = GetDownload(self);
    if (download == nullptr)
        return;
    if (cancel)
        download->Cancel();
    SetDownload(self, nullptr);
    download->Release();
}

// Headers come in (name, value) pairs; an odd last name is dropped, a repeated name keeps the later
// value. Without post data the request is a plain one (length -1).
void WWW_CUSTOM_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headerStrings)
{
    const std::string urlText = ScriptingStringToCpp(url);
    WWW::Headers headers;
    const int32_t headerCount = ScriptingArraySafeLength(headerStrings);
    for (int32_t k = 0; 2 * k < headerCount - 1; ++k)
    {
        MonoString* name = mono_array_get(headerStrings, MonoString*, 2 * k);
        MonoString* value = mono_array_get(headerStrings, MonoString*, 2 * k + 1);
        headers[HeaderText(name)] = HeaderText(value);
    }
    const uint8_t* data = nullptr;
    int32_t length = -1;
    std::string dataCopy;
    if (postData != nullptr)
    {
        // A copy: the collector may move the array while the download is made.
        length = ScriptingArrayLength(postData);
        dataCopy.assign(mono_array_addr(postData, char, 0), static_cast<size_t>(length));
        data = reinterpret_cast<const uint8_t*>(dataCopy.data());
    }
    WWW* download = WWW::Create(urlText, data, length, headers, false, 0);
    if (download != nullptr)
        download->Retain();
    SetDownload(self, download);
}

MonoString* WWW_Get_Custom_PropResponseHeadersString(MonoObject* self)
{
    WWW* download = DownloadOrRaise(self);
    return ScriptingStringNewFromStd(download->GetResponseHeaders());
}

MonoArray* WWW_Get_Custom_PropBytes(MonoObject* self)
{
    WWW* download = DownloadOrRaise(self);
    if (download->GetType() == WWW::kCachedDownload)
    {
        ErrorString("WWWCached data can only be accessed using the assetBundle property!");
        return nullptr;
    }
    if (download->GetSecurityPolicy() != WWW::kSecurityPolicyAllowed)
        RaiseSecurityException("No valid crossdomain policy available to allow access");
    if (!download->IsDownloadingDone())
        return NewByteArray(nullptr, 0);
    const uint8_t* bytes = download->GetData();
    return NewByteArray(bytes, bytes != nullptr ? download->GetSize() : 0);
}

MonoString* WWW_Get_Custom_PropError(MonoObject* self)
{
    WWW* download = DownloadOrRaise(self);
    const std::string error = download->GetError();
    return error.empty() ? nullptr : ScriptingStringNewFromStd(error);
}

// The body's bytes received so far, while the download runs too; at most 2^31-1.
int32_t WWW_Get_Custom_PropBytesDownloaded(MonoObject* self)
{
    const size_t size = DownloadOrRaise(self)->GetPartialSize();
    return static_cast<int32_t>(std::min<size_t>(size, static_cast<size_t>(INT32_MAX)));
}

MonoBoolean WWW_Get_Custom_PropIsDone(MonoObject* self)
{
    return DownloadOrRaise(self)->IsDone() ? 1 : 0;
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.WWW::DestroyWWW", &WWW_CUSTOM_DestroyWWW),
    Row("ZentroEngine.WWW::InitWWW", &WWW_CUSTOM_InitWWW),
    Row("ZentroEngine.WWW::get_responseHeadersString", &WWW_Get_Custom_PropResponseHeadersString),
    Row("ZentroEngine.WWW::get_bytes", &WWW_Get_Custom_PropBytes),
    Row("ZentroEngine.WWW::get_error", &WWW_Get_Custom_PropError),
    Row("ZentroEngine.WWW::get_isDone", &WWW_Get_Custom_PropIsDone),
    Row("ZentroEngine.WWW::get_bytesDownloaded", &WWW_Get_Custom_PropBytesDownloaded),
    Row("ZentroEngine.ZentroLogWriter::WriteStringToZentroLog", &ZentroLogWriter_CUSTOM_WriteStringToZentroLog),
};
}

InternalCallRows GetUtilsBindings()
{
    return Rows(kRows);
}
