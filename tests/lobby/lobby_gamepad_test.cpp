// The lobby's SDL window driven by SDL's virtual controller alone: the d-pad moves between the
// controls and into the list, A selects a row, steps the computer players and presses Join Game
// or Host Game, B backs out of the list.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "lobby_window_fixture.h"
#include "net/socket_layer.h"
#include "platform/sdl_event_loop.h"
#include "platform/sdl_lobby_window.h"
#include "virtual_pad.h"

namespace voidrun::testing {
namespace {

using B = SDL_GameControllerButton;
constexpr B kDown = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
constexpr B kUp = SDL_CONTROLLER_BUTTON_DPAD_UP;
constexpr B kLeft = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
constexpr B kA = SDL_CONTROLLER_BUTTON_A;
constexpr B kB = SDL_CONTROLLER_BUTTON_B;

// The scripted lobby shown in its real SDL window, whose turns of the window system are SDL's
// event loop: the pad's events reach the window as they would in the program.
class LobbyPadTest : public LobbyWindowTest {
  protected:
    void Open(const std::string& body) {
        ASSERT_TRUE(pad.Ok());
        pad.Rest();
        MakeLobby();
        window = std::make_unique<SdlLobbyWindow>(lobby->Controls(), *lobby);
        ASSERT_TRUE(window->Ok()) << window->Error();
        sdl.Attach(window->Handle(), window.get());
        onTurn = [this] { sdl.DoEvents(); };
        listServer.bodies.push_back(body);
        lobby->Form_Load();
        Pump();
        Turns(3);
    }
    void TearDown() override {
        if (window) sdl.Detach(window->Handle());
    }
    void Turns(int n) {
        for (int i = 0; i < n && lobby->Outcome() == LobbyOutcome::Open; ++i) events.DoEvents();
    }
    // Presses and lets go of each button in turn, a few frames apart.
    void Tap(std::initializer_list<B> buttons) {
        for (const B button : buttons) {
            pad.Button(button, true);
            Turns(1);
            pad.Button(button, false);
            Turns(3);
        }
    }
    // Presses and lets go before the window's next frame: both events wait in SDL's queue.
    void QuickTap(B button) {
        pad.Button(button, true);
        SDL_PumpEvents();
        pad.Button(button, false);
        Turns(3);
    }
    // The list's own scrolling window.
    static ImGuiWindow* ListWindow() {
        for (ImGuiWindow* w : GImGui->Windows) {
            if (std::strstr(w->Name, "/listServers") != nullptr) return w;
        }
        return nullptr;
    }

    VirtualPad pad;
    SdlEventLoop sdl;
    std::unique_ptr<SdlLobbyWindow> window;
};

TEST_F(LobbyPadTest, ARowIsSelectedAndJoinedWithThePadAlone) {
    AddHost(2).reply = "V3|Ann";
    AddHost(3).reply = "V1|Bob";
    AddHost(4).reply = "V2|Cy";
    WriteSettings("Player=Dee\n");
    Open("127.0.0.2|Alpha!=127.0.0.3|Beta!=127.0.0.4|Gamma!=");
    ASSERT_EQ(RowTexts(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    ASSERT_TRUE(Idle());

    // Down the right-hand column to the list, A into it, down past the header to the second row.
    Tap({kDown, kDown, kDown, kA, kDown, kDown, kA});
    EXPECT_EQ(Controls().selectedKey, "127.0.0.3");
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open) << "A on a row selects it, nothing more";

    // B backs out of the list; up the column to Host Game, left to Join Game, and A, let go
    // so quickly that no frame saw it held.
    Tap({kB, kUp, kUp, kUp, kLeft});
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
    QuickTap(kA);
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    EXPECT_EQ(lobby->Session().HostAddress, "127.0.0.3");
    EXPECT_EQ(lobby->Session().PlayerName, "Dee");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LobbyPadTest, ThePadSetsTheComputerPlayersThatHostGameHandsToTheGame) {
    WriteSettings("Player=Dee\nGame=Duel\n");
    Open("EMPTY");
    // Down the right-hand column past the list to the box's up button, and three presses; left
    // to its down button, and one.
    Tap({kDown, kDown, kDown, kDown, kDown, kA, kA, kA});
    EXPECT_EQ(Controls()[C::updBots].number, 3);
    Tap({kLeft, kA});
    EXPECT_EQ(Controls()[C::updBots].number, 2);

    // Up the column, left to the list, up past the engine options to Host Game, and A.
    Tap({kUp, kUp, kUp, kUp, kUp, kLeft, kUp, kUp, kUp});
    listServer.bodies.push_back("SUCCESS");
    Tap({kA});
    Pump();
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    EXPECT_EQ(lobby->Session().GameName, "Duel");
    EXPECT_EQ(lobby->Session().Bots, 2);
    EXPECT_TRUE(boxes.boxes.empty());
    CloseSocket(lobby->TakeHostSocket());
}

TEST_F(LobbyPadTest, AButtonHeldAsTheWindowShowsAgainPressesNothingUntilPressedAnew) {
    AddHost(2).reply = "V3|Ann";
    WriteSettings("Player=Dee\n");
    Open("127.0.0.2|Alpha!=");
    // The row selected, and the navigation on Join Game.
    Tap({kDown, kDown, kDown, kA, kDown, kA, kB, kUp, kUp, kUp, kLeft});
    ASSERT_EQ(Controls().selectedKey, "127.0.0.2");

    Controls().visible = false;
    Turns(3);
    pad.Button(kA, true);
    Turns(3);
    Controls().visible = true;
    Turns(5);
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
    pad.Button(kA, false);
    Turns(3);
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
    Tap({kA});
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
}

TEST_F(LobbyPadTest, TheListScrollsToRowsBelowItsEdgeAndWithTheStick) {
    WriteSettings("Player=Dee\n");
    Open("EMPTY");
    for (int n = 1; n <= 40; ++n) {
        const std::string key = "10.0.0." + std::to_string(n);
        Controls().rows.push_back({"Game " + std::to_string(n), "1", "20", "Host", key});
    }
    Turns(3);
    ImGuiWindow* list = ListWindow();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Scroll.y, 0);

    // Into the list and down 30 rows, well past the ones it shows at first.
    Tap({kDown, kDown, kDown, kA});
    for (int row = 0; row < 30; ++row) Tap({kDown});
    Tap({kA});
    EXPECT_EQ(Controls().selectedKey, "10.0.0.30");
    const float scrolled = list->Scroll.y;
    EXPECT_GT(scrolled, 0);

    // The left stick held up scrolls back towards the top while frames come.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    for (int frame = 0; frame < 10; ++frame) {
        SDL_Delay(15);
        Turns(1);
    }
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    Turns(3);
    EXPECT_LT(list->Scroll.y, scrolled);
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
}

}  // namespace
}  // namespace voidrun::testing
