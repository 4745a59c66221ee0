// The status line printed once a second when VOIDRUN_STATUS is set (benchmarks, tests).
#include "game/status_line.h"

namespace voidrun {

std::string StatusLine(const GameState& state) {
    std::string line = "status fps=" + std::to_string(state.FramesPerSecond) +
                       " players=" + std::to_string(state.PlayerCount()) +
                       " bullets=" + std::to_string(state.BulletCount()) +
                       " messages=" + std::to_string(state.MessageCount()) + " board=";
    for (int i = 0; i < state.PlayerCount(); ++i) {
        const PlayerRecord& p = state.Players[i];
        if (i > 0) line += ',';
        line +=
            std::to_string(p.Id) + ':' + std::to_string(p.Kills) + ':' + std::to_string(p.Deaths);
    }
    return line;
}

}  // namespace voidrun
