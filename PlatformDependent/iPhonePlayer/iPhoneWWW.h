#pragma once
// The platform's download: the URL fetched over HTTP(S) by libcurl on a transfer thread of its own,
// the body accumulated in memory. The transfer's state (the connection) is shared by the download
// and its thread, so it outlives a download disposed of while data is still arriving: the thread
// then sees the download gone and stops the transfer at its next step.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Runtime/Misc/WWW.h"

struct WWWConnection;

// The bounds of every download started after they are set (the player's --download-limit and
// --download-stall-timeout options). A body that grows past the limit, or a transfer that
// receives and sends fewer than kStallBytes within the stall timeout, ends the download with an
// error. A limit of 0 or above kMaxBodyBytes, or a timeout that is not a positive number of at
// most 1e9 seconds, is refused and changes nothing.
struct DownloadLimits
{
    static constexpr uint64_t kMaxBodyBytes = UINT32_MAX;
    static constexpr uint64_t kStallBytes = 1024;
    // The transfer library's own bounds: a request (its URL and header fields together) may not
    // pass its 1 MiB request buffer, with room left for the lines it adds itself, and no line of a
    // response's header may pass 100 KiB.
    static constexpr size_t kMaxRequestBytes = 1000000;
    static constexpr size_t kMaxResponseHeaderLineBytes = 102400;
    uint64_t maxBodyBytes = uint64_t(1) << 30;
    double stallTimeoutSeconds = 60.0;

    bool IsValid() const
    {
        return maxBodyBytes != 0 && maxBodyBytes <= kMaxBodyBytes && stallTimeoutSeconds > 0.0 &&
               stallTimeoutSeconds <= 1e9;
    }
};
bool SetDownloadLimits(const DownloadLimits& limits);
DownloadLimits GetDownloadLimits();

class iPhoneWWW : public WWW
{
public:
    iPhoneWWW(const std::string& url, const uint8_t* postData, int32_t postLength, const Headers& headers,
              bool cached, int32_t cacheVersion);

    const uint8_t* GetData() override;
    size_t GetSize() override;
    double GetETA() override;
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    std::string GetError() override;
    std::string GetUrl() override { return m_Url; }
    // The status line and header fields of the last response; empty until one arrives (and for a
    // file URL).
    std::string GetResponseHeaders() override;
    bool IsDownloadingDone() override;

protected:
    ~iPhoneWWW() override;
    uint32_t GetAnnouncedSize() override;

private:
    std::shared_ptr<WWWConnection> m_Connection;
    // Without the credentials of the URL's authority.
    std::string m_Url;
};

// The URL with "user:password@" removed from its authority (the part after "://", or from the
// start without one, up to the next "/"); the user (up to 255 characters other than ':') and the
// password (up to 255 characters other than '@') are returned. A URL without '@' in its authority
// is returned unchanged with both empty.
std::string RemoveURLCredentials(const std::string& url, std::string& user, std::string& password);
