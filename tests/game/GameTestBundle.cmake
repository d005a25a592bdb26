# zentro_game_test_bundle(<name> MAKER <script.py> ASSEMBLY <file.dll> CONTENT <files...>)
# A Data folder for a game end-to-end run, in the calling folder's build folder: the content folder
# that MAKER writes (called with the repository and the folder) built by the data builder with the
# engine, plug-in and game assemblies and ASSEMBLY, compiled from the calling folder's scripts/*.cs.
# CONTENT lists the source files the maker reads. Sets <name>_BUNDLE (the folder holding Data) and
# makes the target <name>_data.
function(zentro_game_test_bundle name)
  cmake_parse_arguments(ARG "" "MAKER;ASSEMBLY" "CONTENT" ${ARGN})
  set(content ${CMAKE_CURRENT_BINARY_DIR}/${name}Content)
  set(bundle ${CMAKE_CURRENT_BINARY_DIR}/${name}Bundle)
  set(managed ${bundle}/Data/Managed)
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/*.cs)
  zentro_engine_managed_folder(${name}_managed ${managed})
  add_custom_command(
    OUTPUT ${managed}/PluginScripts.dll ${managed}/GameScripts.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${managed}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZENTRO_PLUGIN_ASSEMBLY} ${ZENTRO_PLUGIN_ASSEMBLY}.mdb
            ${ZENTRO_GAME_ASSEMBLY} ${ZENTRO_GAME_ASSEMBLY}.mdb ${managed}
    DEPENDS ${ZENTRO_PLUGIN_ASSEMBLY} ${ZENTRO_GAME_ASSEMBLY} zentro_plugin_assembly zentro_game_assembly
    VERBATIM)
  zentro_csharp_assembly(${name}_assembly
    OUTPUT ${managed}/${ARG_ASSEMBLY}
    SOURCES ${scripts}
    REFERENCES ${ZENTRO_ENGINE_ASSEMBLY} ${ZENTRO_PLUGIN_ASSEMBLY} ${ZENTRO_GAME_ASSEMBLY}
    DEPENDS zentro_engine_assembly zentro_plugin_assembly zentro_game_assembly)
  add_custom_command(
    OUTPUT ${content}/build.json
    COMMAND /usr/bin/python3 ${ARG_MAKER} ${PROJECT_SOURCE_DIR} ${content}
    DEPENDS ${ARG_MAKER} ${ARG_CONTENT}
    COMMENT "Writing the ${name} content"
    VERBATIM)
  add_custom_command(
    OUTPUT ${bundle}/Data/mainData
    COMMAND zentro-databuilder --content ${content} --out ${bundle}/Data
    DEPENDS zentro-databuilder ${content}/build.json ${managed}/${ARG_ASSEMBLY}
            ${managed}/GameScripts.dll ${managed}/PluginScripts.dll ${name}_managed ${name}_assembly
    COMMENT "Building the ${name} Data folder"
    VERBATIM)
  add_custom_target(${name}_data ALL DEPENDS ${bundle}/Data/mainData)
  set(${name}_BUNDLE ${bundle} PARENT_SCOPE)
endfunction()
