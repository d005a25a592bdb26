#pragma once
// The textures the Game Center glue hands to scripts (player photos, achievement images): a new
// engine Texture2D decoded from the kit's PNG data and its managed wrapper. The player installs
// this as the glue's texture seam (SetGameCenterTextureFactory). Main thread only.

#include "Runtime/Mono/MonoTypes.h"

namespace GameKit
{
struct Image;
}

// The image's PNG decoded into a new texture of the PNG's size (undecodable data gives the
// decoder's 8 x 8 stand-in, with its warning); null image: a blank, transparent 76 x 76 photo.
// Returns the texture's managed Texture2D, or null when none could be made.
MonoObject* MakeGameCenterTexture(const GameKit::Image* image);
