#pragma once
// Fills a Texture2D asset from an image file of the content folder, as its "image" entry names it:
// {"file": "textures/x.png", "format": "RGB565", "mipmaps": true, "readable": false}. PNG and JPEG
// files are decoded by the engine and converted to the format (mip chains rebuilt); DDS files give
// their DXT1/DXT5 blocks as they are; files of other kinds are raw compressed blocks (ETC1, PVRTC)
// of the entry's "width" and "height".

#include <nlohmann/json_fwd.hpp>

#include <string>

class ContentFile;
class Texture2D;

// Throws ContentError naming the file, the entry and what is wrong.
void ImportTextureImage(Texture2D& texture, const nlohmann::json& image, const ContentFile& source,
                        const std::string& pointer, const std::string& contentFolder);
