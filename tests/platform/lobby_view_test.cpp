// The lobby's widgets driven through ImGui without a display: clicks, double-clicks, sorting,
// the text boxes' limits, the computer players' up-down box.
#include "platform/lobby_view.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "lobby/lobby_layout.h"

namespace voidrun {
namespace {

using C = LobbyControl;

// One ImGui context fed with scripted mouse and keyboard input, a frame at a time.
class ViewDriver {
  public:
    ViewDriver() {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {595, 337};
        io.DeltaTime = 1.0f / 60;
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ViewDriver() { ImGui::DestroyContext(context_); }

    std::vector<LobbyEvent> Frame(bool doubleClick = false) {
        ImGui::NewFrame();
        std::vector<LobbyEvent> events;
        DrawLobbyControls(controls, state, doubleClick, events);
        ImGui::Render();
        return events;
    }
    // Hover, press, release at window pixel (x, y); the events of all three frames.
    std::vector<LobbyEvent> Click(float x, float y, bool second = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = {x, y};
        std::vector<LobbyEvent> all = Frame();
        io.MouseDown[0] = true;
        for (LobbyEvent e : Frame(second)) all.push_back(e);
        io.MouseDown[0] = false;
        for (LobbyEvent e : Frame()) all.push_back(e);
        return all;
    }
    // The centre of a control, in pixels.
    std::pair<float, float> Centre(C id) const {
        const ControlState& s = controls[id];
        int32_t left = s.rect.left + s.rect.width / 2;
        int32_t top = s.rect.top + s.rect.height / 2;
        if (s.frame != C::None) {
            left += controls[s.frame].rect.left;
            top += controls[s.frame].rect.top;
        }
        return {left / 15.0f, top / 15.0f};
    }
    std::vector<LobbyEvent> ClickOn(C id) {
        const auto [x, y] = Centre(id);
        return Click(x, y);
    }

    LobbyControls controls = DesignControls("localhost/listserver.php");
    LobbyViewState state;

  private:
    ImGuiContext* context_;
};

TEST(LobbyView, EachEnabledControlReportsItsClick) {
    ViewDriver view;
    const std::pair<C, LobbyEvent> cases[] = {
        {C::btnRefresh, LobbyEvent::btnRefresh_Click},
        {C::btnJoin, LobbyEvent::btnJoin_Click},
        {C::btnHost, LobbyEvent::btnHost_Click},
        {C::optDX8, LobbyEvent::optDX8_Click},
        {C::optClassic, LobbyEvent::optClassic_Click},
        {C::optFullScreen, LobbyEvent::optFullScreen_Click},
        {C::optWindowed, LobbyEvent::optWindowed_Click},
        {C::chkForceIP, LobbyEvent::chkForceIP_Click},
    };
    for (const auto& [control, event] : cases) {
        SCOPED_TRACE(static_cast<int>(control));
        EXPECT_EQ(view.ClickOn(control), std::vector<LobbyEvent>{event});
    }
    // Stop is disabled as designed: its click does nothing.
    EXPECT_TRUE(view.ClickOn(C::cmdStop).empty());
    view.controls[C::cmdStop].enabled = true;
    EXPECT_EQ(view.ClickOn(C::cmdStop), std::vector<LobbyEvent>{LobbyEvent::cmdStop_Click});
}

TEST(LobbyView, RowsSelectByClickJoinByDoubleClickAndSortByHeader) {
    ViewDriver view;
    view.controls.rows = {{"Beta", "3", "80", "Ann", "10.0.0.2"},
                          {"Alpha", "1", "200", "Bob", "10.0.0.3"},
                          {"Gamma", "2", "40", "Cy", "10.0.0.4"}};
    view.Frame();
    const float rowX = 30;
    const float firstRowY = 600 / 15.0f + 26;  // below the header row
    EXPECT_TRUE(view.Click(rowX, firstRowY).empty());
    EXPECT_EQ(view.controls.selectedKey, "10.0.0.2");  // list order until a header is clicked
    EXPECT_EQ(view.Click(rowX, firstRowY, true),
              std::vector<LobbyEvent>{LobbyEvent::listServers_DblClick});

    // A click on the "Ping" header sorts by ping.
    view.Click(8 + 96 * 2 + 30, 600 / 15.0f + 6);
    view.Frame();
    ASSERT_EQ(view.state.sortColumn, 2);
    EXPECT_EQ(view.state.order, (std::vector<std::size_t>{2, 0, 1}));
    view.Click(rowX, firstRowY);
    EXPECT_EQ(view.controls.selectedKey, "10.0.0.4");
}

TEST(LobbyView, TextBoxesTakeAtMostTheirLimitOfCodePageCharacters) {
    ViewDriver view;
    view.ClickOn(C::txtPlayer);
    ImGuiIO& io = ImGui::GetIO();
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz")) io.AddInputCharacter(c);
    io.AddInputCharacter(0x4E2D);  // not in the code page: dropped
    view.Frame();
    view.Frame();
    EXPECT_EQ(view.controls[C::txtPlayer].text, "abcdefghijklmnopqrst");

    view.ClickOn(C::txtGame);
    io.AddInputCharacter(0xE9);    // é
    io.AddInputCharacter(0x20AC);  // € is 0x80 in the code page
    view.Frame();
    view.Frame();
    EXPECT_EQ(view.controls[C::txtGame].text, "\xE9\x80");
}

TEST(LobbyView, TheComputerPlayersBoxStepsWithItsButtonsAndArrowsAndTakesADigitUpToEight) {
    ViewDriver view;
    const ControlState& bots = view.controls[C::updBots];
    const float middle = (bots.rect.top + bots.rect.height / 2) / 15.0f;
    const float side = bots.rect.height / 15.0f;
    const float up = (bots.rect.left + bots.rect.width) / 15.0f - side / 2;
    const float down = up - side - 2;
    for (int i = 0; i < 10; ++i) view.Click(up, middle);
    EXPECT_EQ(bots.number, 8) << "no more than 8";
    view.Click(down, middle);
    EXPECT_EQ(bots.number, 7);
    for (int i = 0; i < 10; ++i) view.Click(down, middle);
    EXPECT_EQ(bots.number, 0) << "no fewer than none";

    // Typed into: the box takes a digit up to 8, in place of the one it shows.
    view.Click(bots.rect.left / 15.0f + 4, middle);
    ImGuiIO& io = ImGui::GetIO();
    const std::pair<unsigned, int32_t> typed[] = {{'9', 0}, {'3', 3}, {'x', 3}, {'-', 3}, {'8', 8}};
    for (const auto& [character, number] : typed) {
        SCOPED_TRACE(character);
        io.AddInputCharacter(character);
        view.Frame();
        view.Frame();
        EXPECT_EQ(bots.number, number);
    }
    // The arrow keys step it while it is being typed into.
    io.KeyMap[ImGuiKey_UpArrow] = 1;
    io.KeyMap[ImGuiKey_DownArrow] = 2;
    const auto press = [&](int key) {
        io.KeysDown[key] = true;
        view.Frame();
        io.KeysDown[key] = false;
        view.Frame();
    };
    press(1);
    EXPECT_EQ(bots.number, 8);
    press(2);
    press(2);
    EXPECT_EQ(bots.number, 6);
    io.AddInputCharacter('1');
    view.Frame();
    EXPECT_EQ(bots.number, 1) << "a digit replaces the stepped one";
}

TEST(LobbyView, CodePageBytesOfCodepoints) {
    EXPECT_EQ(Cp1252FromCodepoint('A'), 'A');
    EXPECT_EQ(Cp1252FromCodepoint(0xE9), 0xE9);
    EXPECT_EQ(Cp1252FromCodepoint(0x20AC), 0x80);
    EXPECT_EQ(Cp1252FromCodepoint(0x4E2D), 0);
}

}  // namespace
}  // namespace voidrun
