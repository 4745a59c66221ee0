// The lobby window's load, layout, option rules and refresh against scripted peers.
#include <gtest/gtest.h>

#include <algorithm>

#include "lobby/lobby_layout.h"
#include "lobby_window_fixture.h"

namespace voidrun::testing {
namespace {

using Texts = std::vector<std::string>;

// Drives a whole lobby window against a scripted list server and scripted game hosts, all on one
// thread. A test sets up hosts, settings and list bodies first, because Load builds the window and
// runs its first refresh before it returns. During that refresh each DoEvents turn moves the clock
// on, serves the peers, records a changed status text and then runs the test's onTurn, which is
// where a user's clicks in the middle of a refresh come from. Subsequence picks the wanted status
// texts out of the recorded ones in order, passing over others in between, so a result equal to
// the wanted list means that all were seen in that order.
std::vector<std::string> Subsequence(const std::vector<std::string>& seen,
                                     const std::vector<std::string>& wanted) {
    std::vector<std::string> found;
    std::size_t at = 0;
    for (const std::string& text : seen) {
        if (at < wanted.size() && text == wanted[at]) {
            found.push_back(text);
            ++at;
        }
    }
    return found;
}

TEST_F(LobbyWindowTest, WithoutSettingsTheWindowOpensAsDesignedCentred) {
    listServer.bodies.push_back("EMPTY");
    MakeLobby().Form_Load();
    Pump();
    const LobbyControls& c = Controls();
    EXPECT_EQ(c.caption, "Voidrun - Server List");
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.window,
              (WindowPlacement{(1024 * 15 - 8925) / 2, (768 * 15 - 5055) / 2, 8925, 5055}));
    for (const ListColumn& column : c.columns) EXPECT_EQ(column.width, 1440);
    EXPECT_TRUE(c[C::optDX8].value);
    EXPECT_FALSE(c[C::optClassic].value);
    EXPECT_TRUE(c[C::optWindowed].value);
    EXPECT_FALSE(c[C::optFullScreen].value);
    EXPECT_EQ(c[C::txtPlayer].text, "");
    EXPECT_FALSE(c[C::chkForceIP].value);
    EXPECT_FALSE(c[C::txtIP].enabled);
    EXPECT_EQ(c[C::txtIP].backColour, kInactiveCaptionText);
    EXPECT_EQ(c[C::txtListServerAddr].text, "localhost/listserver.php");
    EXPECT_EQ(c[C::listServers].rect, (TwipRect{120, 600, 6375, 3810}));
    EXPECT_EQ(c[C::fraGraphics].rect, (TwipRect{6720, 120, 2055, 975}));
}

// A control's rectangle in the window's client area: its own place plus its frame's.
TwipRect InWindow(const LobbyControls& c, LobbyControl id) {
    TwipRect r = c[id].rect;
    if (c[id].frame != LobbyControl::None) {
        r.left += c[c[id].frame].rect.left;
        r.top += c[c[id].frame].rect.top;
    }
    return r;
}

bool Overlap(const TwipRect& a, const TwipRect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

TEST(LobbyDesign, TheComputerPlayersBoxLeavesEveryDesignedControlAsItWasAndCoversNone) {
    using C = LobbyControl;
    using K = ControlKind;
    struct Designed {
        C id;
        K kind;
        const char* text;
        TwipRect rect;
        C frame;
    };
    const Designed designed[] = {
        {C::cmdStop, K::Button, "Stop", {375, 150, 1455, 375}, C::None},
        {C::btnRefresh, K::Button, "Refresh", {1830, 150, 1455, 375}, C::None},
        {C::btnJoin, K::Button, "Join Game", {3330, 150, 1455, 375}, C::None},
        {C::btnHost, K::Button, "Host Game", {4785, 150, 1455, 375}, C::None},
        {C::listServers, K::ListView, "", {120, 600, 6375, 3810}, C::None},
        {C::txtListServerAddr, K::TextBox, "a/b.php", {120, -375, 3255, 285}, C::None},
        {C::lblStatus, K::Label, "Connecting to ListServer...", {240, 4560, 3135, 255}, C::None},
        {C::fraGraphics, K::Frame, "Graphics Engine", {6720, 120, 2055, 975}, C::None},
        {C::optDX8, K::Option, "DirectX", {240, 360, 1695, 255}, C::fraGraphics},
        {C::optClassic, K::Option, "Classic", {240, 600, 975, 255}, C::fraGraphics},
        {C::fraView, K::Frame, "View Mode", {6720, 1200, 2055, 975}, C::None},
        {C::optFullScreen, K::Option, "Full Screen", {240, 360, 1215, 255}, C::fraView},
        {C::optWindowed, K::Option, "Windowed", {240, 600, 1095, 255}, C::fraView},
        {C::lblPlayer, K::Label, "Player name:", {6720, 2400, 1455, 255}, C::None},
        {C::txtPlayer, K::TextBox, "", {6720, 2640, 2055, 375}, C::None},
        {C::lblGame, K::Label, "Game Name:", {6720, 3120, 1455, 255}, C::None},
        {C::txtGame, K::TextBox, "", {6720, 3360, 2055, 375}, C::None},
        {C::fraIP, K::Frame, "IP Address", {6720, 3840, 2055, 1095}, C::None},
        {C::chkForceIP, K::Check, "Force IP", {150, 360, 1455, 255}, C::fraIP},
        {C::txtIP, K::TextBox, "", {150, 630, 1770, 315}, C::fraIP},
    };
    ASSERT_EQ(std::size(designed) + 2, kLobbyControlCount) << "each control in this table once";
    LobbyControls c = DesignControls("a/b.php");
    for (const Designed& d : designed) {
        SCOPED_TRACE(static_cast<int>(d.id));
        EXPECT_EQ(c[d.id].kind, d.kind);
        EXPECT_EQ(c[d.id].text, d.text);
        EXPECT_EQ(c[d.id].rect, d.rect);
        EXPECT_EQ(c[d.id].frame, d.frame);
    }
    EXPECT_EQ(c[C::lblBots].text, "Computer players:");
    EXPECT_EQ(c[C::updBots].kind, K::UpDown);
    EXPECT_EQ(c[C::updBots].number, 0);
    EXPECT_EQ(c[C::updBots].maxNumber, 8);

    // At the design size and in a larger window, where the layout moves the bottom and the right.
    const LobbyControls design = c;
    const LayoutDistances distances = MeasureLayout(c, kDesignWidth, kDesignHeight);
    for (const auto& [width, height] : {std::pair{kDesignWidth, kDesignHeight},
                                        std::pair{kDesignWidth + 1500, kDesignHeight + 900}}) {
        SCOPED_TRACE(width);
        c.window.width = width;
        c.window.height = height;
        ApplyLayout(c, distances);
        for (const C added : {C::lblBots, C::updBots}) {
            const TwipRect r = InWindow(c, added);
            EXPECT_EQ(height - r.top, kDesignHeight - design[added].rect.top)
                << "it keeps its distance to the bottom";
            EXPECT_EQ(r.left, design[added].rect.left);
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.left + r.width, width);
            EXPECT_LE(r.top + r.height, height);
            for (const Designed& d : designed) {
                if (!c[d.id].visible) continue;
                EXPECT_FALSE(Overlap(r, InWindow(c, d.id)))
                    << static_cast<int>(added) << " covers " << static_cast<int>(d.id);
            }
        }
        EXPECT_FALSE(Overlap(InWindow(c, C::lblBots), InWindow(c, C::updBots)));
    }
}

TEST_F(LobbyWindowTest, AStoredWiderWindowMovesTheRightHandSideAndWidensTheList) {
    // The stored width is 1000 more than the designed 8925, and that surplus is the 1000 added in
    // the checks below.
    WriteSettings("", "[Windows]\nServerListWidth=9925\n");
    Load("EMPTY");
    const LobbyControls& c = Controls();
    EXPECT_EQ(c.window.width, 9925);
    EXPECT_EQ(c[C::listServers].rect.width, 6375 + 1000);
    EXPECT_EQ(c[C::btnRefresh].rect.left, 1830 + 1000);
    EXPECT_EQ(c[C::cmdStop].rect.left, 375 + 1000);
    for (C id : {C::fraGraphics, C::fraView, C::lblPlayer, C::txtPlayer, C::lblGame, C::txtGame,
                 C::fraIP}) {
        EXPECT_EQ(c[id].rect.left, 6720 + 1000);
    }
    // Join and Host keep their designed places, since only the controls checked above follow the
    // right edge. The height is not stored here, so the list stays 3810 high.
    EXPECT_EQ(c[C::btnJoin].rect.left, 3330);
    EXPECT_EQ(c[C::btnHost].rect.left, 4785);
    EXPECT_EQ(c[C::listServers].rect.height, 3810);
}

TEST_F(LobbyWindowTest, OptionGroupsFollowTheirClickRules) {
    Load("EMPTY");
    ServerListWindow& w = *lobby;
    w.OnLobbyEvent(LobbyEvent::optFullScreen_Click);
    EXPECT_TRUE(Controls()[C::optFullScreen].value);
    EXPECT_FALSE(Controls()[C::optWindowed].value);
    // Choosing Classic while Full Screen is on also puts the view back to Windowed and disables
    // Full Screen.
    w.OnLobbyEvent(LobbyEvent::optClassic_Click);
    EXPECT_TRUE(Controls()[C::optClassic].value);
    EXPECT_FALSE(Controls()[C::optDX8].value);
    EXPECT_TRUE(Controls()[C::optWindowed].value);
    EXPECT_FALSE(Controls()[C::optFullScreen].value);
    EXPECT_FALSE(Controls()[C::optFullScreen].enabled);
    // A disabled option takes no click.
    w.OnLobbyEvent(LobbyEvent::optFullScreen_Click);
    EXPECT_FALSE(Controls()[C::optFullScreen].value);
    // Going back to DirectX enables Full Screen again but does not restore the earlier choice of
    // it.
    w.OnLobbyEvent(LobbyEvent::optDX8_Click);
    EXPECT_TRUE(Controls()[C::optDX8].value);
    EXPECT_TRUE(Controls()[C::optFullScreen].enabled);
    EXPECT_TRUE(Controls()[C::optWindowed].value);

    w.OnLobbyEvent(LobbyEvent::chkForceIP_Click);
    EXPECT_TRUE(Controls()[C::chkForceIP].value);
    EXPECT_TRUE(Controls()[C::txtIP].enabled);
    EXPECT_EQ(Controls()[C::txtIP].backColour, kWindowBackground);
    // Each click event turns the box over, so the second one unticks it and the address field goes
    // back to its disabled look.
    w.OnLobbyEvent(LobbyEvent::chkForceIP_Click);
    EXPECT_FALSE(Controls()[C::txtIP].enabled);
    EXPECT_EQ(Controls()[C::txtIP].backColour, kInactiveCaptionText);
}

TEST_F(LobbyWindowTest, StoredEngineAndViewChoicesAreAppliedWithTheirRules) {
    struct Case {
        const char* graphics;
        bool accelerated;
        bool dx, dxEnabled, fullScreen, fullScreenEnabled;
    };
    // The second to fourth flags are the expected DirectX value, DirectX enabled and Full Screen
    // value, and the fifth is Full Screen enabled; the first flag is the input, whether the
    // accelerated engine is there.
    const Case cases[] = {
        {"UseDirectX=-1\nFullScreen=-1\n", true, true, true, true, true},
        {"UseDirectX=0\nFullScreen=0\n", true, false, true, false, false},
        // Full Screen is applied after the engine: chosen, but disabled.
        {"UseDirectX=0\nFullScreen=-1\n", true, false, true, true, false},
        {"UseDirectX=yes\n", true, false, true, false, false},
        // Without the accelerated engine: Classic, DirectX disabled, Windowed.
        {"UseDirectX=-1\nFullScreen=-1\n", false, false, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.graphics);
        // This has to be set before Load, because the window asks for it through a callback while
        // it applies the stored choices.
        accelerated = k.accelerated;
        WriteSettings("", std::string("[Graphics]\n") + k.graphics);
        Load("EMPTY");
        EXPECT_EQ(Controls()[C::optDX8].value, k.dx);
        EXPECT_EQ(Controls()[C::optClassic].value, !k.dx);
        EXPECT_EQ(Controls()[C::optDX8].enabled, k.dxEnabled);
        EXPECT_EQ(Controls()[C::optFullScreen].value, k.fullScreen);
        EXPECT_EQ(Controls()[C::optWindowed].value, !k.fullScreen);
        EXPECT_EQ(Controls()[C::optFullScreen].enabled, k.fullScreenEnabled);
    }
}

TEST_F(LobbyWindowTest, RefreshListsAnsweringHostsAndRemovesTheSilentOne) {
    AddHost(2).reply = "V3|Ann                 ";
    AddHost(3).reply = "";
    AddHost(4).reply = "V1|Cy";
    WriteSettings();
    Load("127.0.0.2|Alpha!=127.0.0.3|Big Fight!=127.0.0.4|Gamma!=");

    ASSERT_EQ(RowTexts(), (Texts{"Alpha", "Gamma"}));
    const ListRow& first = Controls().rows[0];
    EXPECT_EQ(first.key, "127.0.0.2");
    EXPECT_EQ(first.players, "3");
    EXPECT_EQ(first.hostPlayer, "Ann                 ");
    EXPECT_EQ(first.ping, "5");  // one turn of the scripted clock
    EXPECT_EQ(Controls().rows[1].key, "127.0.0.4");
    ASSERT_EQ(listServer.requests.size(), 2u);
    EXPECT_EQ(RequestBody(0), "action=listgames");
    EXPECT_EQ(RequestBody(1), "action=removegames&gamelist=Big+Fight");
    const Texts order{"Request sent.  Receiving data...", "Pinging game servers...",
                      "Removing inactive games..."};
    EXPECT_EQ(Subsequence(statusLog, order), order);
    EXPECT_EQ(Controls()[C::lblStatus].text, "Done.");
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(boxes.boxes.empty());
    // The silent host had its 1500 ms, with a "P" every 100-odd ms.
    EXPECT_EQ(hosts[1]->pings, 15);
}

TEST_F(LobbyWindowTest, WhenAllHostsAnswerNoRemoveRequestIsSent) {
    AddHost(2);
    AddHost(3);
    WriteSettings();
    Load("127.0.0.2|Alpha!=127.0.0.3|Beta!");
    EXPECT_EQ(RowTexts(), (Texts{"Alpha", "Beta"}));
    EXPECT_EQ(listServer.requests.size(), 1u);
    // The last text recorded at a turn is still the pinging one, so no removal status came after
    // it.
    EXPECT_EQ(statuses.end()[-1], "Pinging game servers...");
    EXPECT_EQ(Controls()[C::lblStatus].text, "Done.");
}

TEST_F(LobbyWindowTest, PingWaitsForTheRightReplyFromTheRightPort) {
    AddHost(2).ignoreFirst = 2;  // answers the third "P" only
    // The reference stays good when more hosts are added, because the vector holds pointers and
    // not the hosts themselves.
    ScriptedGameHost& noisy = AddHost(3);
    noisy.before = "Xjunk";
    // For each ping this host sends three datagrams: "V9|Spoof" from another port, "Xjunk" from
    // the game port and then the true reply. The first fails by its port and the second by its
    // first letter.
    noisy.alsoFromOtherPort = true;
    noisy.reply = "V4|Dee";
    WriteSettings();
    Load("127.0.0.2|Late!=127.0.0.3|Noisy!");
    ASSERT_EQ(RowTexts(), (Texts{"Late", "Noisy"}));
    // The third "P" is the first to be answered, and two waits of at least 100 ms come before it.
    // The ping is therefore counted from the first "P", not from the one that got the reply.
    EXPECT_GE(std::stoi(Controls().rows[0].ping), 200);
    EXPECT_EQ(hosts[0]->pings, 3);
    // A 9 here would mean that the datagram from the other port had been taken as the answer.
    EXPECT_EQ(Controls().rows[1].players, "4");
    EXPECT_EQ(Controls().rows[1].hostPlayer, "Dee");
}

TEST_F(LobbyWindowTest, ListBodiesThatAreNotGamesEndTheRefreshIdle) {
    struct Case {
        std::optional<std::string> body;
        std::string status;
    };
    // Only the exact text EMPTY means that there are no games; with a line break after it, it
    // counts as no list. In the garbage row the first record has no bar and the second has no
    // name, so nothing is left to ping.
    const Case cases[] = {{"EMPTY", "No games found."},
                          {"", kNoListStatus},
                          {"garbage=127.0.0.9|!=", kNoListStatus},
                          {"EMPTY\r\n", kNoListStatus}};
    for (const Case& k : cases) {
        SCOPED_TRACE(*k.body);
        WriteSettings();
        // The list server outlives the rounds, so its record is emptied for the count of one
        // request to hold for this round alone.
        listServer.requests.clear();
        Load(k.body);
        EXPECT_EQ(Controls()[C::lblStatus].text, k.status);
        EXPECT_TRUE(Controls().rows.empty());
        EXPECT_TRUE(Idle());
        EXPECT_EQ(listServer.requests.size(), 1u);  // no remove request
        EXPECT_TRUE(boxes.boxes.empty());
    }
}

TEST_F(LobbyWindowTest, ARepliedStatusOtherThan200IsNoListWhateverItsBody) {
    AddHost(2);
    listServer.rawReplies = true;
    const std::string games = "127.0.0.2|Alpha!";
    for (const std::string& reply : {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n" + games,
                                     "HTTP/1.1 500 Internal Server Error\r\n\r\n" + games, games,
                                     "HTTP/1.0 200\r\n\r\n" + games}) {
        SCOPED_TRACE(reply);
        const bool ok = reply.starts_with("HTTP/1.0 200");
        WriteSettings();
        Load(reply);
        EXPECT_EQ(Controls()[C::lblStatus].text, ok ? "Done." : kNoListStatus);
        EXPECT_EQ(RowTexts(), ok ? Texts{"Alpha"} : Texts{});
        EXPECT_TRUE(Idle());
        EXPECT_TRUE(boxes.boxes.empty());
    }
}

TEST_F(LobbyWindowTest, AListServerThatNeverFinishesItsReplyFailsTenSecondsAfterTheRequest) {
    WriteSettings();
    events.stepMs = 50;
    const int32_t start = clock.now;
    Load(std::nullopt);  // the connection is held open without a reply
    EXPECT_EQ(Controls()[C::lblStatus].text, kNoListStatus);
    EXPECT_TRUE(Idle());
    EXPECT_GE(clock.now - start, kRequestDeadlineMs);
    EXPECT_LT(clock.now - start, kRequestDeadlineMs + 500);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LobbyWindowTest, EveryHostIsPingedAtOnceAndRowsTakeTheirListPlaces) {
    AddHost(2).reply = "";
    AddHost(3).ignoreFirst = 2;  // answers its third "P"
    AddHost(4).reply = "V1|Cy";
    WriteSettings();
    std::optional<int32_t> pingingAt;
    std::optional<int32_t> removingAt;
    std::vector<Texts> rowsSeen;
    onTurn = [&] {
        const std::string& status = statusLog.back();
        if (!pingingAt && status == "Pinging game servers...") {
            pingingAt = clock.now;
            // The first "P" of every host has gone out at once, in the same update.
            EXPECT_EQ(hosts[0]->pings, 1);
            EXPECT_EQ(hosts[1]->pings, 1);
            EXPECT_EQ(hosts[2]->pings, 1);
        }
        if (!removingAt &&
            std::count(statusLog.begin(), statusLog.end(), "Removing inactive games...") > 0) {
            removingAt = clock.now;
        }
        if (rowsSeen.empty() || rowsSeen.back() != RowTexts()) rowsSeen.push_back(RowTexts());
    };
    Load("127.0.0.2|Alpha!=127.0.0.3|Late!=127.0.0.4|Gamma!");
    onTurn = nullptr;
    // Gamma answered first; Late went in before it, in list order.
    EXPECT_EQ(rowsSeen, (std::vector<Texts>{{}, {"Gamma"}, {"Late", "Gamma"}}));
    EXPECT_GE(std::stoi(Controls().rows[0].ping), 200);
    EXPECT_EQ(Controls().rows[1].ping, "5");
    EXPECT_EQ(hosts[0]->pings, 15);
    EXPECT_EQ(hosts[1]->pings, 3);
    EXPECT_EQ(hosts[2]->pings, 1);
    // One wait of 1500 ms for the silent host, not one per host.
    ASSERT_TRUE(pingingAt && removingAt);
    EXPECT_GE(*removingAt - *pingingAt, kPingTimeoutMs);
    EXPECT_LE(*removingAt - *pingingAt, kPingTimeoutMs + 20);
    EXPECT_EQ(RequestBody(1), "action=removegames&gamelist=Alpha");
    EXPECT_EQ(Controls()[C::lblStatus].text, "Done.");
}

TEST_F(LobbyWindowTest, TheRemovalOfSilentGamesDoesNotHoldTheRefreshForItsAnswer) {
    AddHost(2).reply = "";
    WriteSettings();
    listServer.bodies.push_back("127.0.0.2|Alpha!");
    listServer.bodies.push_back(std::nullopt);  // the removal gets no answer
    const int32_t start = clock.now;
    std::optional<int32_t> doneAt;
    onTurn = [&] {
        if (!doneAt && Controls()[C::lblStatus].text == "Done.") doneAt = clock.now;
    };
    MakeLobby().Form_Load();
    Pump();
    onTurn = nullptr;
    EXPECT_EQ(Controls()[C::lblStatus].text, "Done.");
    EXPECT_TRUE(Idle());
    ASSERT_TRUE(doneAt);
    EXPECT_LT(*doneAt - start, kPingTimeoutMs + 100);
    // The request went out whole all the same.
    ASSERT_EQ(listServer.requests.size(), 2u);
    EXPECT_EQ(RequestBody(1), "action=removegames&gamelist=Alpha");
}

TEST_F(LobbyWindowTest, AddressesThatAreNotDottedIPv4ShowOneBoxAndCountAsSilent) {
    AddHost(2);
    struct Case {
        std::string list;
        std::string text;
        std::string removed;
    };
    std::string many = "127.0.0.2|Alpha!";
    std::string manyRemoved;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "Bad " + std::string(1, static_cast<char>('A' + i % 26)) +
                                 std::string(1, static_cast<char>('A' + i / 26 % 26)) +
                                 std::string(1, static_cast<char>('A' + i / 676));
        many += "=host" + std::to_string(i) + ".example|" + name + "!";
        manyRemoved += (manyRemoved.empty() ? "" : "|") + name;
    }
    std::replace(manyRemoved.begin(), manyRemoved.end(), ' ', '+');
    const Case cases[] = {
        {"127.0.0.2|Alpha!=10.0.0.300|Odd!", "Unable to resolve IP address from 10.0.0.300.",
         "Odd"},
        {many,
         "Unable to resolve IP address from host0.example.  1000 listed games have an address "
         "that is not one.",
         manyRemoved},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        boxes.boxes.clear();
        listServer.requests.clear();
        WriteSettings();
        Load(k.list);
        ASSERT_EQ(BoxTexts(), (Texts{k.text}));
        EXPECT_EQ(boxes.boxes[0].title, "Unable To Resolve IP");
        EXPECT_EQ(RowTexts(), (Texts{"Alpha"}));
        ASSERT_EQ(listServer.requests.size(), 2u);
        EXPECT_EQ(RequestBody(1), "action=removegames&gamelist=" + k.removed);
        EXPECT_EQ(Controls()[C::lblStatus].text, "Done.");
    }
}

TEST_F(LobbyWindowTest, MalformedAndRepeatedRecordsAreSkipped) {
    AddHost(2);
    AddHost(3).reply = "";
    WriteSettings();
    Load("127.0.0.2|Alpha!=no bar here=127.0.0.2|Copy!=127.0.0.3|!=127.0.0.3|Beta!=");
    EXPECT_EQ(RowTexts(), (Texts{"Alpha"}));
    EXPECT_EQ(hosts[0]->pings, 1);  // the repeated address was not pinged again
    ASSERT_EQ(listServer.requests.size(), 2u);
    // Beta is the one silent game. Copy is not named for removal, although its record was skipped.
    EXPECT_EQ(RequestBody(1), "action=removegames&gamelist=Beta");
}

TEST_F(LobbyWindowTest, AnUnreachableListServerIsReportedAndEndsIdle) {
    {
        ScriptedListServer gone;  // its port is free again once it is gone
        listPort = gone.port;
    }
    WriteSettings();
    MakeLobby().Form_Load();
    Pump();
    EXPECT_EQ(BoxTexts(), (Texts{"Could not connect."}));
    EXPECT_EQ(Controls()[C::lblStatus].text, kNoListStatus);
    EXPECT_TRUE(Idle());
}

TEST_F(LobbyWindowTest, ErrKeepsTheEarlierRowsAndShowsItsBox) {
    AddHost(2);
    WriteSettings();
    Load("127.0.0.2|Alpha!");
    ASSERT_EQ(RowTexts(), (Texts{"Alpha"}));
    listServer.bodies.push_back("ERR");
    Act(LobbyEvent::btnRefresh_Click);
    EXPECT_EQ(BoxTexts(), (Texts{"Error retrieving games list."}));
    EXPECT_EQ(boxes.boxes[0].title, "Voidrun");
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::None);
    // The status line already says what the box says.
    EXPECT_EQ(statusAtBox, (Texts{"Error retrieving games list."}));
    EXPECT_EQ(Controls()[C::lblStatus].text, "Error retrieving games list.");
    EXPECT_EQ(RowTexts(), (Texts{"Alpha"}));
    EXPECT_TRUE(Idle());
}

TEST_F(LobbyWindowTest, StopEndsAListRequestThatGetsNoAnswer) {
    WriteSettings();
    // The flag limits the test to one click and shows afterwards that the awaited status did come
    // up.
    bool pressed = false;
    onTurn = [&] {
        // At every turn of the refresh Stop can be pressed and Refresh cannot, so a second refresh
        // cannot be started from the button.
        EXPECT_TRUE(Controls()[C::cmdStop].enabled);
        EXPECT_FALSE(Controls()[C::btnRefresh].enabled);
        if (!pressed && Controls()[C::lblStatus].text == "Request sent.  Receiving data...") {
            pressed = true;
            lobby->OnLobbyEvent(LobbyEvent::cmdStop_Click);
        }
    };
    // With nullopt the server takes the request but holds the connection open, so the window is
    // still waiting when Stop is pressed.
    Load(std::nullopt);
    onTurn = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(Idle());
    // The status says what happened last: the request was stopped.
    EXPECT_EQ(Controls()[C::lblStatus].text, "Stopped.");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LobbyWindowTest, StopWhilePingingChangesNothing) {
    AddHost(2).reply = "";
    AddHost(3);
    WriteSettings();
    onTurn = [&] {
        if (Controls()[C::lblStatus].text == "Pinging game servers...") {
            // The click is repeated at each turn of the pinging, yet the silent host still gets
            // all its 15 pings and the removal request still goes out as the second one.
            lobby->OnLobbyEvent(LobbyEvent::cmdStop_Click);
        }
    };
    Load("127.0.0.2|Alpha!=127.0.0.3|Beta!");
    EXPECT_EQ(RowTexts(), (Texts{"Beta"}));
    EXPECT_EQ(hosts[0]->pings, 15);
    EXPECT_EQ(listServer.requests.size(), 2u);
    EXPECT_EQ(Controls()[C::lblStatus].text, "Done.");
}

TEST_F(LobbyWindowTest, ClosingDuringARefreshSavesTheSettingsAndEndsAtOnce) {
    AddHost(2).reply = "";
    AddHost(3);
    WriteSettings("Player=  Zed  \n");
    onTurn = [&] {
        if (hosts[0]->pings == 2 && lobby->Outcome() == LobbyOutcome::Open) {
            lobby->OnLobbyEvent(LobbyEvent::Form_Unload);
        }
    };
    Load("127.0.0.2|Alpha!=127.0.0.3|Beta!");
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Closed);
    // Nothing more goes out once the lobby has closed.
    for (int i = 0; i < 100; ++i) events.DoEvents();
    EXPECT_EQ(hosts[0]->pings, 2);
    EXPECT_EQ(hosts[1]->pings, 1);
    EXPECT_EQ(listServer.requests.size(), 1u);
    const std::string saved = ReadSettings();
    EXPECT_NE(saved.find("Player=Zed\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ServerListWidth=8925"), std::string::npos) << saved;
}

TEST_F(LobbyWindowTest, ClosingWhileTheListServerWaitsEndsTheRequest) {
    WriteSettings();
    onTurn = [&] {
        if (Controls()[C::lblStatus].text == "Request sent.  Receiving data...") {
            lobby->OnLobbyEvent(LobbyEvent::Form_Unload);
        }
    };
    Load(std::nullopt);
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Closed);
    // Position 0 means that the save kept the existing section at the top with its address, and
    // put nothing before it.
    EXPECT_EQ(ReadSettings().find("[User]\nListServer=127.0.0.1/listserver.php"), 0u);
}

}  // namespace
}  // namespace voidrun::testing
