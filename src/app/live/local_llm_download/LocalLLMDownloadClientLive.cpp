/*
 * Fills a client record with the hub's address and a download. The address ends in a slash so that
 * a path can be appended directly; the HTTP status is handed on unjudged, beside the announced
 * length and the bytes written.
 */
#include "app/live/local_llm_download/LocalLLMDownloadClientLive.h"

#include "platform/net/HttpClient.h"
#include "platform/net/VendorEndpoints.h"

namespace dictova {

LocalLLMDownloadClient localLLMDownloadClientLive() {
    LocalLLMDownloadClient client;
    client.hubBaseURL = [] {
        return VendorEndpoints::baseURL(VendorEndpoints::Vendor::modelHub) + "/";
    };
    client.fetch = [](const std::string& url, const std::filesystem::path& destination,
                      const ModelFileProgress& progress, std::stop_token stop) {
        const auto result = net::HttpClient::download(url, destination, progress, {}, stop);
        return ModelFileTransfer{result.status, net::headerValue(result.headers, "Content-Length"),
                                 result.bytesWritten};
    };
    return client;
}

}  // namespace dictova
