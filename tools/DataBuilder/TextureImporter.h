#pragma once
// Fills a Texture2D asset from an image file of the content folder, as its "image" entry names it:
// {"file": "textures/x.png", "format": "RGB565", "mipmaps": true, "readable": false}. PNG and JPEG
// files are decoded by the engine and converted to the format (mip chains rebuilt); DDS files give
// their DXT1/DXT5 blocks, turned bottom row first as the engine's images are (a DDS image stores
// its top row first); files of other kinds are raw compressed blocks (ETC1, PVRTC) of the entry's
// "width" and "height".

#include <nlohmann/json_fwd.hpp>

#include <string>

class ContentFile;
class Texture2D;

// Throws ContentError naming the file, the entry and what is wrong.
void ImportTextureImage(Texture2D& texture, const nlohmann::json& image, const ContentFile& source,
                        const std::string& pointer, const std::string& contentFolder);

// Fills a Texture2D asset from its "generate" entry: {"kind": "soft-round", "size": 64} is a white
// RGBA32 disk whose alpha falls smoothly from 1 at the centre to 0 at the rim (the particles'
// default texture), with its mip chain. Throws ContentError naming the entry and what is wrong.
void GenerateTextureImage(Texture2D& texture, const nlohmann::json& generate, const ContentFile& source,
                          const std::string& pointer);
