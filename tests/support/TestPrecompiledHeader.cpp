// The translation unit that builds the test programs' shared precompiled header
// (zentro_use_test_pch in cmake/Zentro.cmake); it holds no code of its own.
