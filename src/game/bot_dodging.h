// What a bot foresees of the bullets around it: which of them a way of flying would run into.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/game_state.h"

namespace voidrun {

// How many passes ahead a bot looks for the bullets that would hit it: 0.5 s. Its thrust moves it
// a ship's width off a bullet's line in about 0.3 s; the look beyond that sees a stream coming
// while there is still time to choose the way out of it.
constexpr int kBotDodgePasses = 50;
// A bullet foreseen to pass within the hit distance plus this margin counts as a hit: the bot's
// turns between two plans, and other ships that take a bullet first, are not foreseen.
constexpr double kBotDodgeMargin = 3;

// The controls of a ship for each pass ahead.
using FlightPlan = std::array<int16_t, kBotDodgePasses>;

// Where the bullets that can hit a ship (all but its own) will be, pass by pass, as the bullet
// step moves and wraps them, until each expires or kBotDodgePasses have passed.
class ForeseenBullets {
  public:
    ForeseenBullets(const GameState& state, int16_t owner, int32_t now);
    // How many of the bullets would hit `ship` flown on `plan`.
    int HitsOn(PlayerRecord ship, const FlightPlan& plan) const;

  private:
    struct Spot {
        float X;
        float Y;
    };
    // kBotDodgePasses spots a bullet, a bullet's spots ending with its expiry at `Lives`.
    std::vector<Spot> spots_;
    std::vector<int> lives_;
    std::vector<int> births_;  // the pass a volley still to come is fired at
    int32_t fieldWidth_;
    int32_t fieldHeight_;
};

}  // namespace voidrun
