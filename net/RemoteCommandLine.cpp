/*
 * Parses the line first, so the allow list judges the parsed name, the same one whose handler then
 * runs.
 */
#include "net/RemoteCommandLine.h"

#include "foundation/CommandSystem.h"

bool runRemoteServerLine(const String& line, const CommandAllowList& allowed, ClientData* client, Player* player)
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return false;
    String name;
    Array<String> args;
    commands->parseCommandLine(line, name, args, CommandOrigin::Remote);
    const CommandInfo* info = commands->findCommand(name);
    if (!info || !info->serverHandler || !allowed.isAllowed(name))
        return false;
    // From here on the name counts as taken, so a call that is refused still answers true.
    if (!commands->checkArguments(name, args, *info))
        return true;
    if (info->needsPlayer && !player)
        return true;
    info->serverHandler(args, client, player);
    return true;
}
