# The utility scripts of the plug-in assembly (global namespace).
list(APPEND ZENTRO_PLUGIN_ASSEMBLY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentsStore.cs
    ${CMAKE_CURRENT_LIST_DIR}/ByteCipher.cs
    ${CMAKE_CURRENT_LIST_DIR}/IniDocument.cs
    ${CMAKE_CURRENT_LIST_DIR}/SignalHub.cs
    ${CMAKE_CURRENT_LIST_DIR}/PathQueryRegistry.cs
    ${CMAKE_CURRENT_LIST_DIR}/PathNode.cs
    ${CMAKE_CURRENT_LIST_DIR}/PathGraph.cs
    ${CMAKE_CURRENT_LIST_DIR}/KeyAnimationPlayer.cs
    ${CMAKE_CURRENT_LIST_DIR}/FolderFileRenamer.cs)
