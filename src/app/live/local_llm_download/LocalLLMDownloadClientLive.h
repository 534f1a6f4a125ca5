#pragma once

#include "clients/local_llm_download/LocalLLMDownloadClient.h"

namespace dictova {

// The model hub of VendorEndpoints (its environment override included), over libcurl: https,
// redirects followed within https, cancellation through the stop token.
LocalLLMDownloadClient localLLMDownloadClientLive();

}  // namespace dictova
