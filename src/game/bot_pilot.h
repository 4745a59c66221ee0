// Computer players: entries of the host's table that the host flies itself, with the ships'
// physics.
#pragma once

#include <cstdint>
#include <string>

#include "game/game_state.h"

namespace voidrun {

// Most computer players a host takes.
constexpr int kMaxBots = 8;
// A bot fires only while its aim is within this angle of the lead point (about 4 degrees; about
// 6 on a ship foreseen by its period, game/ship_track.h), or, nearer than kBotAimSlack / tan of
// that, within kBotAimSlack pixels of it there, at most kBotNearAimTolerance (about 11 degrees):
// near, the volley's spread covers the rest.
constexpr double kBotAimTolerance = 0.07;
constexpr double kBotPeriodicAimTolerance = 0.1;
constexpr double kBotAimSlack = 14;
constexpr double kBotNearAimTolerance = 0.2;
// ... and its target within this distance: a farther one has time to turn away. One whose moves
// repeat (game/ship_track.h) is foreseen for as long as a bullet flies, and fired on from as far
// as it is seen across the field.
constexpr double kBotFiringRange = 350;
constexpr double kBotPeriodicFiringRange = 700;
// ... and the send period's volleys (two, of three bullets) keep its bullets in flight at most
// this many. A bullet that hits is gone at once: what stays in flight is mostly misses, about
// under half this many on average.
constexpr int kBotBulletsInFlight = 120;
constexpr int kBotPeriodBullets = 6;
// How far ahead a bot foresees its target to lead it: 1.6 s, 800 px of a bullet's flight.
constexpr int kBotLeadPasses = 160;
// The distance a bot keeps from its target. It wants the target's velocity plus a closing speed
// that falls to nothing there (the distance left over kBotClosingPasses, at most kBotCruiseSpeed)
// and turns negative inside it, and thrusts or brakes while its own velocity along its nose is
// more than kBotClosingSlack off that: a target that runs is followed, not only closed on.
constexpr double kBotKeptDistance = 50;
constexpr double kBotClosingPasses = 40;
constexpr double kBotCruiseSpeed = 3.5;
constexpr double kBotClosingSlack = 0.1;
// What a send period on another thrust than the distance asks for costs, in foreseen hits
// (game/bot_dodging.h): the bot sidesteps a stream of bullets on a collision course, not every
// stray one, which would keep it from ever reaching its target. The farther it looks ahead, the
// more strays it foresees, so the dearer a sidestep is.
constexpr double kBotDodgeCost = 2.5;

// The name of the `number`th bot (0 first): "Bot Vega", "Bot Rigel", ...
std::string BotName(int number);
// Adds a bot with `id` to a host's table at a random place with full shields; the `number`th
// (0 first) for its name. Returns its index.
int AddBot(GameContext& ctx, int16_t id, int number);
// What the bot at `index` does this pass: its target is the nearest other ship (the shorter way
// round the field's edges); it turns to lead it where its track foresees it, keeps its distance,
// and fires only when its aim is within kBotAimTolerance; it takes another thrust when that runs
// into fewer of the bullets in flight and the volleys that ships holding fire will add. Fire and
// thrust are chosen when `sendsNow` (the records are about to go out, at `now`) and held until the
// next send, as every client flies the bot on its last record's controls; while firing it does not
// turn, unless `correcting` (in the pass that ends with a send, before its record is taken).
int16_t BotControls(const GameState& state, int index, bool sendsNow, int32_t now,
                    bool correcting = false);
// Every pass of a host, before the simulation step: while it flies bots, every ship's track takes
// its position (and at a send chooses how the ship is foreseen); each bot is heard now (it never
// falls silent), sends a newer record, stops naming its killer once the death is credited,
// recharges its shields, and takes its controls for the pass.
void FlyBots(GameContext& ctx);
// After the simulation step of a pass that ends with a send: each bot chooses its controls for
// the send period to come, which its record then carries.
void PlanBotPeriods(GameContext& ctx);
// The bullets in flight that bots of this host fired.
int BotBulletCount(const GameState& state);

}  // namespace voidrun
