/*
 * Supplies the file-based decoder. Each method passes its call straight to the matching
 * PreviewLoader function and keeps no state of its own.
 */
#include "InlinePreviewDecoder.h"

#include "PreviewLoader.h"

namespace dorvane {

namespace {

class FilePreviewDecoder final : public InlinePreviewDecoder {
public:
    QImage thumbnail(const FileURL& url, int maxPixelSide) override { return previewThumbnail(url, maxPixelSide); }
    QImage imagePreview(const FileURL& url) override { return decodeImagePreview(url); }
};

}  // namespace

std::shared_ptr<InlinePreviewDecoder> makeFilePreviewDecoder() { return std::make_shared<FilePreviewDecoder>(); }

}  // namespace dorvane
