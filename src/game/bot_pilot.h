// Computer players: entries of the host's table that the host flies itself, with the ships'
// physics.
#pragma once

#include <cstdint>
#include <string>

#include "game/game_state.h"

namespace voidrun {

// Most computer players a host takes.
constexpr int kMaxBots = 8;
// A bot fires only while its aim is within this angle of the lead point: about 3 degrees.
constexpr double kBotAimTolerance = 0.05;
// ... and its target within this distance: a farther one has time to turn away.
constexpr double kBotFiringRange = 300;
// ... and the send period's volleys (two, of three bullets) keep its bullets in flight at most
// this many.
constexpr int kBotBulletsInFlight = 60;
constexpr int kBotPeriodBullets = 6;
// The distance a bot keeps from its target: it closes in beyond the far one, backs off inside
// the near one.
constexpr double kBotFarDistance = 200;
constexpr double kBotNearDistance = 100;
// A bot thrusts towards its target only while slower than this.
constexpr double kBotCruiseSpeed = 2.5;

// The name of the `number`th bot (0 first): "Bot Vega", "Bot Rigel", ...
std::string BotName(int number);
// Adds a bot with `id` to a host's table at a random place with full shields; the `number`th
// (0 first) for its name. Returns its index.
int AddBot(GameContext& ctx, int16_t id, int number);
// What the bot at `index` does this pass: the nearest other ship is its target; it turns to
// lead it, keeps its distance, and fires only when its aim is within kBotAimTolerance. Fire and
// thrust are chosen when `sendsNow` (this pass sends every record) and held until the next send,
// as every client flies the bot on its last record's controls; while firing it does not turn.
int16_t BotControls(const GameState& state, int index, bool sendsNow);
// Every pass of a host, before the simulation step: each bot is heard now (it never falls
// silent), sends a newer record, stops naming its killer once the death is credited, recharges
// its shields, and picks its controls.
void FlyBots(GameContext& ctx);
// The bullets in flight that bots of this host fired.
int BotBulletCount(const GameState& state);

}  // namespace voidrun
