# zentro_game_test_paths(<output.cs> [SERVERS])
# Writes the constants the game's managed tests find their files by: GameDataTestPaths.Records, the
# game's record files, and with SERVERS NetServerPaths.Server and ConfigServer, the loopback test
# servers of tests/plugins/net.
function(zentro_game_test_paths output)
  cmake_parse_arguments(ARG "SERVERS" "" "" ${ARGN})
  set(servers "")
  if(ARG_SERVERS)
    set(net ${PROJECT_SOURCE_DIR}/tests/plugins/net)
    set(servers "
namespace NetTests
{
    public static class NetServerPaths
    {
        public const string Server = \"${net}/qnet_test_server.py\";
        public const string ConfigServer = \"${net}/qnet_config_server.py\";
    }
}
")
  endif()
  file(GENERATE OUTPUT ${output} CONTENT
"// Written by tests/game/GameTestPaths.cmake: the game's record files and the loopback servers.
namespace ZentroTests
{
    public static class GameDataTestPaths
    {
        public const string Records = \"${PROJECT_SOURCE_DIR}/game/content/records\";
    }
}
${servers}")
endfunction()
