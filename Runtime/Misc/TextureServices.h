#pragma once
// Connects the texture classes to the services above them at engine start: the preloading step's
// upload of textures read on the loading thread, the texture half of the quality settings
// (anisotropic filtering and the master texture limit) and the device's texture rebuild.

void InstallTextureServices();
