// The translation unit that builds the engine's shared precompiled header (zentro_use_engine_pch
// in cmake/Zentro.cmake); it holds no code of its own.
