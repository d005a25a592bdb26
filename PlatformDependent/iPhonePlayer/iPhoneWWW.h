#pragma once
// The platform's download: the URL fetched over HTTP(S) by libcurl on a transfer thread of its own,
// the body accumulated in memory. The transfer's state (the connection) is shared by the download
// and its thread, so it outlives a download disposed of while data is still arriving: the thread
// then sees the download gone and stops the transfer at its next step.

#include <memory>
#include <string>

#include "Runtime/Misc/WWW.h"

struct WWWConnection;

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
