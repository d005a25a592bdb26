# The 2-D sprite interface kit of the plug-in assembly (global namespace): sprite quads, batches
# and the interface camera, touch controls with their manager, bitmap-font labels and sprite nodes.
list(APPEND ZENTRO_PLUGIN_ASSEMBLY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/UISprite.cs
    ${CMAKE_CURRENT_LIST_DIR}/UISpriteBatch.cs
    ${CMAKE_CURRENT_LIST_DIR}/UIControl.cs
    ${CMAKE_CURRENT_LIST_DIR}/UITouch.cs
    ${CMAKE_CURRENT_LIST_DIR}/UIButtons.cs
    ${CMAKE_CURRENT_LIST_DIR}/UIBitmapFont.cs
    ${CMAKE_CURRENT_LIST_DIR}/UISpriteNode.cs)
