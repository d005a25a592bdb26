#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "Runtime/WebStream/ZentroWebStream.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"
#include "Runtime/Utilities/Word.h"

// The transfer's state, shared by the download and its thread. The counters, the buffer and the
// error text are guarded by the mutex; the body is read without it only once finished is set,
// after which the thread writes nothing.
struct WWWConnection
{
    Mutex mutex;
    std::atomic<bool> finished{false};
    std::atomic<bool> uploadFinished{false};
    std::atomic<bool> aborted{false};
    // Set when the download object is deleted: the transfer stops at its next step.
    std::atomic<bool> downloadGone{false};

    std::vector<uint8_t> data;
    uint32_t size = 0;
    uint32_t estimatedSize = 0;
    uint32_t allocSize = 0;
    double eta = std::numeric_limits<double>::infinity();
    double startTime = 0.0;
    std::string error;
    // The status line and header fields of the last response (after redirects), as received.
    std::string responseHeaders;

    // The bounds, and the stall clock: the last time that kStallBytes more were moved, and the
    // bytes moved by then (thread only).
    DownloadLimits limits;
    double stallMarkTime = 0.0;
    uint64_t stallMarkBytes = 0;
    // Between a response's status line and the end of its header block (thread only): a transfer
    // that runs out of room then has met a header line longer than the library takes.
    bool receivingHeader = false;
    bool responseStarted = false;

    // The request, fixed before the thread starts.
    std::string url;
    std::string user;
    std::string password;
    bool post = false;
    std::vector<uint8_t> postData;
    WWW::Headers headers;

    // The download whose web stream the chunks feed; cleared (under feedMutex, which a feed holds
    // throughout) when the download goes away.
    Mutex feedMutex;
    iPhoneWWW* www = nullptr;
};

// The feeding side of a download: runs on the transfer thread.
class WWWFeeder
{
public:
    static void Feed(WWWConnection& connection, bool done)
    {
        MutexLock lock(connection.feedMutex);
        if (connection.www != nullptr)
            connection.www->FeedWebStream(done);
    }

    // A transfer that fails after a web stream started ends the stream with the transfer's error.
    static void FailStream(WWWConnection& connection, const std::string& error)
    {
        MutexLock lock(connection.feedMutex);
        if (connection.www != nullptr)
            if (ZentroWebStream* stream = connection.www->GetWebStream())
                stream->Fail(error);
    }
};

namespace
{
constexpr size_t kMaxCredentialLength = 255;
// How much of a response's header block a download keeps for its script.
constexpr size_t kMaxRecordedHeaderBytes = 65536;

Mutex s_LimitsMutex;
DownloadLimits s_Limits;

void InitializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StopRequested(const WWWConnection& connection)
{
    return connection.downloadGone.load(std::memory_order_acquire) ||
           connection.aborted.load(std::memory_order_acquire);
}

// Ends the transfer with the error: the download is done, so that a script waiting for it goes
// on. Called with the connection's mutex held.
void EndWithError(WWWConnection& connection, const std::string& error)
{
    if (connection.error.empty())
        connection.error = error;
    connection.aborted.store(true, std::memory_order_release);
    connection.finished.store(true, std::memory_order_release);
}

std::string BodyLimitError(const WWWConnection& connection, const char* found)
{
    return FormatString("WWW: the body of '%s' is larger than the limit of %llu bytes (%s)", connection.url.c_str(),
                        static_cast<unsigned long long>(connection.limits.maxBodyBytes), found);
}

// Grows the buffer for a chunk of n bytes: to the expected size when that holds the chunk, else to
// n + 1.5 times its size, so that a download of known length is copied once. Only the capacity is
// taken ahead: a length the server announced but never sends costs no memory. False when memory
// runs out.
bool ReserveForChunk(WWWConnection& connection, uint32_t n)
{
    if (static_cast<uint64_t>(connection.size) + n <= connection.allocSize)
        return true;
    const uint64_t estimate = connection.estimatedSize;
    uint64_t allocSize;
    if (estimate >= static_cast<uint64_t>(n) + connection.allocSize)
        allocSize = estimate;
    else
        allocSize = static_cast<uint64_t>(static_cast<double>(n) + 1.5 * static_cast<double>(connection.allocSize));
    if (allocSize > std::numeric_limits<uint32_t>::max())
        return false;
    try
    {
        connection.data.reserve(static_cast<size_t>(allocSize));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    connection.allocSize = static_cast<uint32_t>(allocSize);
    return true;
}

size_t ReceiveBody(char* chunk, size_t one, size_t count, void* user)
{
    auto& connection = *static_cast<WWWConnection*>(user);
    const size_t n = one * count;
    if (StopRequested(connection))
        return 0;
    if (n == 0)
        return 0;
    {
        MutexLock lock(connection.mutex);
        if (static_cast<uint64_t>(connection.size) + n > connection.limits.maxBodyBytes)
        {
            EndWithError(connection,
                         BodyLimitError(connection, FormatString("%llu bytes received",
                                                                 static_cast<unsigned long long>(connection.size + n))
                                                        .c_str()));
            return 0;
        }
        if (n > std::numeric_limits<uint32_t>::max() || !ReserveForChunk(connection, static_cast<uint32_t>(n)))
        {
            ReportLogMessage("WWW: out of memory", 0, "PlatformDependent/iPhonePlayer/iPhoneWWW", 118, kLogModeError,
                             0, 0);
            EndWithError(connection, "WWW: out of memory");
            return 0;
        }
        connection.data.insert(connection.data.end(), chunk, chunk + n);
        connection.size += static_cast<uint32_t>(n);

        const double elapsed = GetMonotonicSeconds() - connection.startTime;
        const float remaining = connection.estimatedSize > connection.size
                                    ? static_cast<float>(connection.estimatedSize - connection.size)
                                    : 0.0f;
        const float rate = static_cast<float>(connection.size / std::max(elapsed, 0.1));
        connection.eta = remaining / rate;
    }
    WWWFeeder::Feed(connection, false);
    if (connection.aborted.load(std::memory_order_acquire))
        return 0;
    return n;
}

// The end of each response's header block is the response's arrival: its expected size (of the
// last response, after redirects) becomes the estimate.
size_t ReceiveHeader(char* line, size_t one, size_t count, void* user)
{
    auto& connection = *static_cast<WWWConnection*>(user);
    const size_t n = one * count;
    const std::string text(line, n);
    if (text.compare(0, 5, "HTTP/") == 0)
    {
        connection.receivingHeader = true;
        connection.responseStarted = true;
        MutexLock lock(connection.mutex);
        connection.estimatedSize = 0;
        connection.responseHeaders = text;
        return n;
    }
    else if (strncasecmp(text.c_str(), "content-length:", 15) == 0)
    {
        const long long length = strtoll(text.c_str() + 15, nullptr, 10);
        MutexLock lock(connection.mutex);
        // A body announced larger than the limit is not fetched at all.
        if (length > 0 && static_cast<unsigned long long>(length) > connection.limits.maxBodyBytes)
        {
            EndWithError(connection, BodyLimitError(connection, FormatString("%lld bytes announced", length).c_str()));
            return 0;
        }
        connection.estimatedSize = length > 0 && length <= std::numeric_limits<uint32_t>::max()
                                       ? static_cast<uint32_t>(length)
                                       : 0;
    }
    else if (text == "\r\n" || text == "\n")
    {
        connection.receivingHeader = false;
        connection.uploadFinished.store(true, std::memory_order_release);
        return n;
    }
    // A response with header fields without end keeps only its first ones for the script.
    MutexLock lock(connection.mutex);
    if (connection.responseHeaders.size() + text.size() <= kMaxRecordedHeaderBytes)
        connection.responseHeaders += text;
    return n;
}

// A URL as the messages show it: a long one cut, with its length.
std::string ShownURL(const std::string& url)
{
    constexpr size_t kShown = 80;
    return url.size() <= kShown ? url : url.substr(0, kShown) + FormatString("... (%zu bytes)", url.size());
}

// Why the request cannot be sent: its URL, or its URL and header fields together, longer than the
// transfer library takes (which would end the transfer with nothing but "Out of memory"). Empty
// when it fits.
std::string RequestTooLongError(const WWWConnection& connection)
{
    const size_t limit = DownloadLimits::kMaxRequestBytes;
    if (connection.url.size() > limit)
        return FormatString("WWW: the URL '%s' is too long: a request holds at most %zu bytes of URL and header fields",
                            ShownURL(connection.url).c_str(), limit);
    size_t bytes = connection.url.size();
    const std::string* longest = nullptr;
    size_t longestBytes = 0;
    for (const auto& [name, value] : connection.headers)
    {
        const size_t field = name.size() + value.size() + 4; // ": " and the line end
        bytes += field;
        if (field > longestBytes)
        {
            longestBytes = field;
            longest = &name;
        }
    }
    if (bytes <= limit)
        return std::string();
    return FormatString("WWW: the header fields of the request to '%s' are too long: with the URL they hold %zu bytes, "
                        "a request at most %zu (the longest field, '%s', holds %zu bytes)",
                        ShownURL(connection.url).c_str(), bytes, limit, longest->c_str(), longestBytes);
}

// The error of a failed transfer. Running out of room inside a response's header is a header line
// too long; before any response, a request too long for the library after all (its own lines
// added) or a status line too long.
std::string TransferError(const WWWConnection& connection, CURLcode result, const char* errorText)
{
    const std::string library = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    if (result != CURLE_OUT_OF_MEMORY)
        return library;
    if (connection.receivingHeader)
        return FormatString("WWW: a header line of the response from '%s' is too long: a line holds at most %zu bytes",
                            ShownURL(connection.url).c_str(), DownloadLimits::kMaxResponseHeaderLineBytes);
    if (!connection.responseStarted)
        return FormatString("WWW: the request to '%s' or the status line of its response is too long (%s)",
                            ShownURL(connection.url).c_str(), library.c_str());
    return library;
}

// Called at least once a second while the transfer runs, moving or not. A transfer that moves
// fewer than kStallBytes (received and sent together) within the stall timeout is ended: a
// silent server and one that trickles a few bytes at a time alike.
int TransferProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    WWWConnection& connection = *static_cast<WWWConnection*>(user);
    if (StopRequested(connection))
        return 1;
    const uint64_t moved = static_cast<uint64_t>(std::max<curl_off_t>(received, 0)) +
                           static_cast<uint64_t>(std::max<curl_off_t>(sent, 0));
    const double now = GetMonotonicSeconds();
    if (moved >= connection.stallMarkBytes + DownloadLimits::kStallBytes)
    {
        connection.stallMarkBytes = moved;
        connection.stallMarkTime = now;
        return 0;
    }
    if (now - connection.stallMarkTime <= connection.limits.stallTimeoutSeconds)
        return 0;
    MutexLock lock(connection.mutex);
    EndWithError(connection,
                 FormatString("WWW: the download of '%s' stalled: less than %llu bytes in %g seconds",
                              connection.url.c_str(), static_cast<unsigned long long>(DownloadLimits::kStallBytes),
                              connection.limits.stallTimeoutSeconds));
    return 1;
}

// A header field whose name or value holds a line break would start another field; a NUL would
// cut it short.
bool IsSafeHeaderText(const std::string& text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// The request's framing comes from the post data alone: a script's length or transfer coding
// beside it would give the body two framings.
bool IsFramingField(const std::string& name)
{
    return strcasecmp(name.c_str(), "Content-Length") == 0 || strcasecmp(name.c_str(), "Transfer-Encoding") == 0;
}

// A field name is one token of HTTP's letters, digits and marks: no blank, colon or control.
bool IsHeaderName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool tokenChar = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                               (byte >= 'A' && byte <= 'Z') || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
        if (!tokenChar)
            return false;
    }
    return true;
}

void RunTransfer(std::shared_ptr<WWWConnection> connectionHolder)
{
    WWWConnection& connection = *connectionHolder;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* fields = nullptr;
    CURL* curl = curl_easy_init();
    CURLcode result = CURLE_FAILED_INIT;
    connection.stallMarkTime = GetMonotonicSeconds();
    const std::string tooLong = RequestTooLongError(connection);
    if (!tooLong.empty())
    {
        MutexLock lock(connection.mutex);
        EndWithError(connection, tooLong);
    }
    else if (curl != nullptr)
    {
        curl_easy_setopt(curl, CURLOPT_URL, connection.url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // The stall clock covers the connection's set-up as well (TransferProgress).
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::ceil(connection.limits.stallTimeoutSeconds * 1000.0)));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ReceiveBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &connection);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReceiveHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &connection);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &connection);
        // Credentials are offered only when the server asks for them, once.
        if (!connection.user.empty() || !connection.password.empty())
        {
            curl_easy_setopt(curl, CURLOPT_USERNAME, connection.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, connection.password.c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        }
        if (connection.post)
        {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(connection.postData.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, connection.postData.data());
            fields = curl_slist_append(fields, FormatString("Content-Length: %d",
                                                            static_cast<int>(connection.postData.size())).c_str());
            // The body goes at once, without waiting for the server's leave.
            fields = curl_slist_append(fields, "Expect:");
            for (const auto& [name, value] : connection.headers)
                fields = curl_slist_append(fields, (name + ": " + value).c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
        }
        result = curl_easy_perform(curl);
    }

    if (result == CURLE_OK)
    {
        connection.finished.store(true, std::memory_order_release);
        WWWFeeder::Feed(connection, true);
    }
    else if (!connection.finished.load(std::memory_order_acquire) && !StopRequested(connection))
    {
        // A cancelled transfer reports nothing further.
        MutexLock lock(connection.mutex);
        connection.error = TransferError(connection, result, errorText);
        connection.finished.store(true, std::memory_order_release);
    }
    if (result != CURLE_OK)
    {
        std::string error;
        {
            MutexLock lock(connection.mutex);
            error = connection.error;
        }
        WWWFeeder::FailStream(connection, error.empty() ? std::string("WWW: the download was cancelled") : error);
    }
    curl_slist_free_all(fields);
    if (curl != nullptr)
        curl_easy_cleanup(curl);
}
}

std::string RemoveURLCredentials(const std::string& url, std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    const size_t scheme = url.find("://");
    const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    // The authority ends at the path, the query or the fragment: an at sign after it is no
    // credential.
    const size_t authorityEnd = url.find_first_of("/?#", authority);
    const size_t at = url.find('@', authority);
    if (at == std::string::npos || (authorityEnd != std::string::npos && at > authorityEnd))
        return url;
    size_t i = authority;
    while (i < at && url[i] != ':' && user.size() < kMaxCredentialLength)
        user += url[i++];
    if (i < at && url[i] == ':')
    {
        ++i;
        while (i < at && password.size() < kMaxCredentialLength)
            password += url[i++];
    }
    return url.substr(0, authority) + url.substr(at + 1);
}

bool SetDownloadLimits(const DownloadLimits& limits)
{
    if (!limits.IsValid())
        return false;
    MutexLock lock(s_LimitsMutex);
    s_Limits = limits;
    return true;
}

DownloadLimits GetDownloadLimits()
{
    MutexLock lock(s_LimitsMutex);
    return s_Limits;
}

WWW* WWW::Create(const std::string& url, const uint8_t* postData, int32_t postLength, const Headers& headers,
                 bool cached, int32_t cacheVersion)
{
    return new iPhoneWWW(url, postData, postLength, headers, cached, cacheVersion);
}

iPhoneWWW::iPhoneWWW(const std::string& url, const uint8_t* postData, int32_t postLength, const Headers& headers,
                     bool cached, int32_t cacheVersion)
    : WWW(cached, cacheVersion), m_Connection(std::make_shared<WWWConnection>())
{
    WWWConnection& connection = *m_Connection;
    connection.allocSize = 2;
    connection.data.reserve(connection.allocSize);
    connection.startTime = GetMonotonicSeconds();
    connection.limits = GetDownloadLimits();
    m_Url = RemoveURLCredentials(url, connection.user, connection.password);
    connection.url = m_Url;
    connection.www = this;
    if (postData != nullptr && postLength > 0)
    {
        connection.post = true;
        connection.postData.assign(postData, postData + postLength);
        const std::string length = std::to_string(postLength);
        for (const auto& [name, value] : headers)
        {
            if (!IsSafeHeaderText(name) || !IsSafeHeaderText(value))
                ErrorString(FormatString("WWW: the header field '%s' holds a line break or a NUL and is not sent.",
                                         IsSafeHeaderText(name) ? name.c_str() : "(name with a line break or a NUL)"));
            else if (!IsHeaderName(name))
                ErrorString(FormatString("WWW: '%s' is no header field name; the field is not sent.", name.c_str()));
            else if (IsFramingField(name))
            {
                // The same length as the post data's says nothing new.
                if (strcasecmp(name.c_str(), "Content-Length") != 0 || value != length)
                    ErrorString(FormatString("WWW: the header field '%s: %s' is not sent; the post data's length "
                                             "(%s bytes) frames the request.",
                                             name.c_str(), value.c_str(), length.c_str()));
            }
            else
                connection.headers[name] = value;
        }
    }
    InitializeCurlOnce();
    try
    {
        std::thread(&RunTransfer, m_Connection).detach();
    }
    catch (const std::system_error& failure)
    {
        MutexLock lock(connection.mutex);
        connection.error = FormatString("WWW: the download could not be started (%s)", failure.what());
        connection.finished.store(true, std::memory_order_release);
    }
}

iPhoneWWW::~iPhoneWWW()
{
    m_Connection->downloadGone.store(true, std::memory_order_release);
    // Waits for a feed in progress; the base then releases the web stream.
    MutexLock lock(m_Connection->feedMutex);
    m_Connection->www = nullptr;
}

const uint8_t* iPhoneWWW::GetData()
{
    MutexLock lock(m_Connection->mutex);
    return m_Connection->data.data();
}

size_t iPhoneWWW::GetSize()
{
    MutexLock lock(m_Connection->mutex);
    return m_Connection->size;
}

double iPhoneWWW::GetETA()
{
    if (m_Connection->finished.load(std::memory_order_acquire))
        return 0.0;
    MutexLock lock(m_Connection->mutex);
    return m_Connection->eta;
}

// A cancelled download is done at once, with an error: a coroutine that still waits for it goes on.
void iPhoneWWW::Cancel()
{
    WWWConnection& connection = *m_Connection;
    if (connection.finished.load(std::memory_order_acquire))
        return;
    connection.aborted.store(true, std::memory_order_release);
    MutexLock lock(connection.mutex);
    if (connection.error.empty())
        connection.error = "WWW: the download was cancelled";
    connection.finished.store(true, std::memory_order_release);
}

// With a web stream the download is done when the stream is, or when the download itself ended
// with an error (cancelled, out of memory, failed transfer).
bool iPhoneWWW::IsDone()
{
    if (ZentroWebStream* stream = GetWebStream())
    {
        if (stream->IsFinished() || stream->IsFailed())
            return true;
        if (!m_Connection->finished.load(std::memory_order_acquire))
            return false;
        MutexLock lock(m_Connection->mutex);
        return !m_Connection->error.empty();
    }
    return m_Connection->finished.load(std::memory_order_acquire);
}

std::string iPhoneWWW::GetResponseHeaders()
{
    MutexLock lock(m_Connection->mutex);
    return m_Connection->responseHeaders;
}

uint32_t iPhoneWWW::GetAnnouncedSize()
{
    MutexLock lock(m_Connection->mutex);
    return m_Connection->estimatedSize;
}

float iPhoneWWW::GetProgress()
{
    MutexLock lock(m_Connection->mutex);
    if (m_Connection->estimatedSize == 0)
        return 0.0f;
    return static_cast<float>(m_Connection->size) / static_cast<float>(m_Connection->estimatedSize);
}

float iPhoneWWW::GetUploadProgress()
{
    return m_Connection->uploadFinished.load(std::memory_order_acquire) ? 1.0f : 0.0f;
}

// The download's own error, else the error of its web stream (a body that could not be unpacked).
std::string iPhoneWWW::GetError()
{
    {
        MutexLock lock(m_Connection->mutex);
        if (!m_Connection->error.empty())
            return m_Connection->error;
    }
    ZentroWebStream* stream = GetWebStream();
    return stream != nullptr && stream->IsFailed() ? stream->GetError() : std::string();
}

bool iPhoneWWW::IsDownloadingDone()
{
    return m_Connection->finished.load(std::memory_order_acquire);
}
