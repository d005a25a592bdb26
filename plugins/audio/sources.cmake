# The audio rules of the plug-in assembly (global namespace): the game plays its sounds through
# QAudioPlayer and QAudioManager.
list(APPEND ZENTRO_PLUGIN_ASSEMBLY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/QAudioTexts.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioObject.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioManager.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioRandom.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioPlayer.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioEffectTogether.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioRuleMaxTime.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioSequence.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioFade.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioLimitCount.cs
    ${CMAKE_CURRENT_LIST_DIR}/QAudioClickPlay.cs)
