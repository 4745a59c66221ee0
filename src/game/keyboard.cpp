// Keyboard input: keys hold control bits, Space/typing/Enter make a chat line, F5 the pilot.
#include "game/keyboard.h"

#include "game/tables.h"

namespace voidrun {

// The 0 for other keys doubles as "not a ship key", which KeyDown and KeyUp test for.
int16_t ShipKeyBit(int key) {
    switch (key) {
        case kKeyCtrl:
            return CtlFire;
        case kKeyLeft:
            return CtlLeft;
        case kKeyRight:
            return CtlRight;
        case kKeyDown:
            return CtlReverse;
        case kKeyUp:
            return CtlThrust;
        default:
            return 0;
    }
}

void ControlOn(GameContext& ctx, int16_t bits) {
    PlayerRecord& me = ctx.state.LocalPlayer();
    me.Controls = static_cast<int16_t>(me.Controls | bits);
}

void ControlOff(GameContext& ctx, int16_t bits) {
    PlayerRecord& me = ctx.state.LocalPlayer();
    // Only the given bits go: with thrust and fire held (17), releasing fire (16) leaves 1.
    me.Controls = static_cast<int16_t>(me.Controls & ~bits);
}

bool KeyDown(GameContext& ctx, int key) {
    GameState& state = ctx.state;
    // Ship keys are handled before the chat keys and return at once, so they steer even while a
    // chat line is being typed.
    if (const int16_t bit = ShipKeyBit(key)) {
        ControlOn(ctx, bit);
        return false;
    }
    switch (key) {
        case kKeyF5:
            state.AutoPilot = state.AutoPilot ? kFalse : kTrue;
            break;
        case kKeyEsc:
            state.ChatMode = kFalse;
            state.ChatText.clear();
            ctx.sys.window.ShowCursor(true);
            return true;
        case kKeySpace:
            state.ChatMode = kTrue;
            break;
        case kKeyBackspace:
            // pop_back on an empty string is undefined, hence the test.
            if (!state.ChatText.empty()) state.ChatText.pop_back();
            break;
        case kKeyEnter:
            if (state.ChatMode) {
                if (!state.ChatText.empty()) {
                    // The held name is padded to 20 characters; untrimmed, the spaces would stand
                    // before the colon.
                    const std::string name = TrimSpaces(state.LocalPlayer().Name);
                    state.FeedEvents.push_back(
                        {FeedEventKind::ChatLine, name + ": " + state.ChatText});
                }
                state.ChatMode = kFalse;
                state.ChatText.clear();
            }
            break;
        default:
            break;
    }
    return false;
}

void KeyPress(GameContext& ctx, uint8_t character) {
    GameState& state = ctx.state;
    const bool wasEmpty = state.ChatText.empty();
    // Codes below 32, such as Backspace (8) and Enter (13), stay out of the text; KeyDown acts on
    // those keys.
    if (character >= 32 && state.ChatMode) state.ChatText.push_back(static_cast<char>(character));
    // The space that opened the entry arrives as a character right after its key: keep it out.
    if (state.ChatText == " " && wasEmpty) state.ChatText.clear();
}

void KeyUp(GameContext& ctx, int key) {
    if (const int16_t bit = ShipKeyBit(key)) ControlOff(ctx, bit);
}

void AutoPilotStep(GameContext& ctx) {
    GameState& state = ctx.state;
    state.AutoPilotTicks += 1;
    int16_t controls = CtlFire;
    // Passes 0-34 of the cycle thrust, 35-49 turn right, 50-84 reverse and 85-99 turn left. The 15
    // right turns of 5 degrees are undone by the 15 left ones, so tick 135 (r = 35) starts the
    // right turn on the same heading as tick 35.
    const int r = state.AutoPilotTicks % 100;
    if (r < 35) {
        controls |= CtlThrust;
    } else if (r < 50) {
        controls |= CtlRight;
    } else if (r < 85) {
        controls |= CtlReverse;
    } else {
        controls |= CtlLeft;
    }
    // The whole field is replaced, so bits set by held keys last only until the next pilot step.
    state.LocalPlayer().Controls = controls;
}

}  // namespace voidrun
