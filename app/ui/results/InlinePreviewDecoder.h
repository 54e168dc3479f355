#pragma once
// What the results view's inline preview decodes a file with. Called on a
// worker thread, one request at a time per call; must not touch widgets.
#include <QImage>

#include <memory>

#include "FileURL.h"

namespace dorvane {

class InlinePreviewDecoder {
public:
    virtual ~InlinePreviewDecoder() = default;
    // The preview fitted into a square of `maxPixelSide` pixels; null when
    // the file has none.
    virtual QImage thumbnail(const FileURL& url, int maxPixelSide) = 0;
    // The second try for images: at most 1200 pixels on the longer side.
    virtual QImage imagePreview(const FileURL& url) = 0;
};

// The preview panel's decoder (safe reads, never a FIFO or a device).
std::shared_ptr<InlinePreviewDecoder> makeFilePreviewDecoder();

}  // namespace dorvane
