#pragma once
// Script behaviours with OnRenderImage as steps of their camera's image-filter chain: installed at
// start-up, where both the cameras and the script host are present.

void InstallScriptImageFilters();
