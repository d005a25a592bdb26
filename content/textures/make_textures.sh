#!/bin/sh
# Makes the sample textures' source files (committed beside this script): PNG pictures and DXT
# blocks by ImageMagick, ETC1 and PVRTC blocks by make_blocks.py from their published layouts.
# Run from this folder after changing a recipe.
set -e
convert -size 64x64 pattern:checkerboard -fill '#E03010A0' -draw 'circle 32,32 32,12' -alpha on -strip PNG32:Checker.png
convert -size 100x50 gradient:'#2040C0'-'#F0E070' -strip PNG24:Gradient.png
convert -size 64x64 plasma:fractal -seed 7 -blur 0x1 -define dds:compression=dxt1 -define dds:mipmaps=0 Stone.dds
convert -size 32x32 radial-gradient:'#80FFC0F0'-'#10306000' -define dds:compression=dxt5 -define dds:mipmaps=0 Glass.dds
convert -size 32x32 gradient:'#E0E0FF'-'#203080' -strip PNG24:Sky.png
# The built-in soft spot: white, alpha falling off from the centre to 0 at the edges and beyond.
convert -size 64x64 radial-gradient:white-black -alpha copy -channel RGB -evaluate set 100% +channel -strip PNG32:Soft.png
# The player photo the fake game kit of the Game Center tests hands over: a small NPOT picture.
convert -size 40x24 gradient:'#C08040'-'#402010' -fill '#F0D0A0' -draw 'circle 20,12 20,4' -strip PNG24:Photo.png
/usr/bin/python3 make_blocks.py
/usr/bin/python3 make_feature_textures.py
/usr/bin/python3 make_gameskin.py
