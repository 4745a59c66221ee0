// The lobby's widgets: buttons, frames, options, text and up-down boxes, the list; at twips / 15.
#include "platform/lobby_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lobby/lobby_layout.h"
#include "platform/codepage_1252.h"

namespace voidrun {

namespace {

// Rebuilds the server list form in ImGui from LobbyControls on each call. DrawLobbyControls opens
// one window over the whole viewport, and the helpers place their widgets in it through PixelRect.
// Clicks are not carried out here: they are queued in `events` for the caller, while typed text,
// the selected row and dragged column widths are written straight back into the controls.
// LobbyViewState carries the sorting from frame to frame. Captions and typed text are Windows-1252
// in the controls and UTF-8 in ImGui, so they are converted on the way in and out.
constexpr uint32_t kButtonFace = 0xD4D0C8;
constexpr uint32_t kButtonHover = 0xE4E0D8;
constexpr uint32_t kButtonDown = 0xB4B0A8;
constexpr uint32_t kFrameLine = 0x808080;
constexpr uint32_t kSelectedRow = 0x0A246A;

// Takes 0xRRGGBB and packs it in ImGui's own channel order: 0xD4D0C8 becomes red 212, green 208,
// blue 200.
ImU32 Colour(uint32_t rgb, int alpha = 255) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

ImVec4 ColourVec(uint32_t rgb) {
    return ImGui::ColorConvertU32ToFloat4(Colour(rgb));
}

// Twips to window pixels: 15 to a pixel at 96 dots per inch, `scale` times as many pixels on a
// denser display, so that a twip keeps its length.
float Px(int32_t twips, float scale) {
    return std::floor(static_cast<float>(twips) * scale / kTwipsPerPixel);
}

// The control's rectangle in window pixels: its own place plus its frame's.
ImVec4 PixelRect(const LobbyControls& c, const ControlState& s, float k) {
    int32_t left = s.rect.left;
    int32_t top = s.rect.top;
    if (s.frame != LobbyControl::None) {
        left += c[s.frame].rect.left;
        top += c[s.frame].rect.top;
    }
    return {Px(left, k), Px(top, k), std::max(0.0f, Px(s.rect.width, k)),
            std::max(0.0f, Px(s.rect.height, k))};
}

// ImGui hides what follows "##" but hashes the whole label, so two controls with the same caption
// stay distinct: "Join" with id 3 gives "Join##c3". A changed caption also changes the widget's
// identity.
std::string WidgetLabel(const std::string& text, int id) {
    return Cp1252ToUtf8(text) + "##c" + std::to_string(id);
}

// Keeps a text box to its character limit and to the code page, as the box's own limit would.
struct TextLimit {
    // Counted in Windows-1252 bytes, one per character, and not in UTF-8 bytes; 0 means no limit.
    std::size_t maxLength = 0;
};

// InputText calls this for two events: the filter sees one character at a time and drops it when 1
// is returned, and the edit event sees the whole buffer after a change and trims it.
int TextBoxCallback(ImGuiInputTextCallbackData* data) {
    const auto* limit = static_cast<const TextLimit*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
        const unsigned char byte = Cp1252FromCodepoint(data->EventChar);
        // 0 marks a character the code page lacks; values below 0x20 are control characters.
        if (byte == 0 || byte < 0x20) return 1;
        return 0;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit && limit->maxLength > 0) {
        // Characters over the limit are the ones just typed, before the cursor.
        while (Utf8ToCp1252(std::string_view(data->Buf, data->BufTextLen)).size() >
                   limit->maxLength &&
               data->CursorPos > 0) {
            // Finds the start of the character before the cursor by stepping back over UTF-8
            // continuation bytes (10xxxxxx). With the cursor at 5 behind a two-byte é, start goes
            // from 4 to 3 and both bytes are deleted; removing one alone would leave broken UTF-8.
            int start = data->CursorPos - 1;
            while (start > 0 && (static_cast<unsigned char>(data->Buf[start]) & 0xC0) == 0x80) {
                --start;
            }
            // DeleteChars also moves the cursor back, which lets the loop go on to the character
            // before or stop at the start of the buffer.
            data->DeleteChars(start, data->CursorPos - start);
        }
    }
    return 0;
}

void DrawButton(LobbyControls& c, float k, LobbyControl id, LobbyEvent click,
                std::vector<LobbyEvent>& events) {
    const ControlState& s = c[id];
    const ImVec4 r = PixelRect(c, s, k);
    ImGui::SetCursorPos({r.x, r.y});
    ImGui::BeginDisabled(!s.enabled);
    if (ImGui::Button(WidgetLabel(s.text, static_cast<int>(id)).c_str(), {r.z, r.w})) {
        events.push_back(click);
    }
    ImGui::EndDisabled();
}

void DrawLabel(const LobbyControls& c, float k, LobbyControl id) {
    const ControlState& s = c[id];
    const ImVec4 r = PixelRect(c, s, k);
    const ImVec2 origin = ImGui::GetWindowPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 min{origin.x + r.x, origin.y + r.y};
    draw->PushClipRect(min, {min.x + r.z, min.y + r.w}, true);
    draw->AddRectFilled(min, {min.x + r.z, min.y + r.w}, Colour(s.backColour));
    draw->AddText(min, Colour(s.foreColour), Cp1252ToUtf8(s.text).c_str());
    draw->PopClipRect();
}

void DrawFrame(const LobbyControls& c, float k, LobbyControl id) {
    const ControlState& s = c[id];
    const ImVec4 r = PixelRect(c, s, k);
    const ImVec2 origin = ImGui::GetWindowPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float line = ImGui::GetFontSize() / 2;
    const ImVec2 min{origin.x + r.x, origin.y + r.y};
    draw->AddRect({min.x + 0.5f, min.y + line}, {min.x + r.z - 0.5f, min.y + r.w - 0.5f},
                  Colour(kFrameLine));
    const std::string caption = Cp1252ToUtf8(s.text);
    const ImVec2 size = ImGui::CalcTextSize(caption.c_str());
    const ImVec2 at{min.x + 8 * k, min.y};
    draw->AddRectFilled({at.x - 2 * k, at.y}, {at.x + size.x + 2 * k, at.y + size.y},
                        Colour(s.backColour));
    draw->AddText(at, Colour(s.foreColour), caption.c_str());
}

// An option button or a check box: the whole control's area takes the click; the mark is drawn
// as the classic toolkit draws it, a white circle or box with a small black dot or tick.
void DrawOption(LobbyControls& c, float k, LobbyControl id, LobbyEvent click,
                std::vector<LobbyEvent>& events) {
    const ControlState& s = c[id];
    const ImVec4 r = PixelRect(c, s, k);
    if (r.z <= 0 || r.w <= 0) return;
    ImGui::SetCursorPos({r.x, r.y});
    ImGui::BeginDisabled(!s.enabled);
    if (ImGui::InvisibleButton(("##c" + std::to_string(static_cast<int>(id))).c_str(),
                               {r.z, r.w})) {
        events.push_back(click);
    }
    const bool held = ImGui::IsItemActive() && ImGui::IsItemHovered();
    ImGui::EndDisabled();
    const ImVec2 min = ImGui::GetItemRectMin();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float box = 12 * k;
    const float top = min.y + (r.w - box) / 2;
    const ImU32 face = Colour(!s.enabled || held ? kButtonFace : kWhite);
    const ImU32 ink = Colour(s.enabled ? kBlack : kFrameLine);
    if (s.kind == ControlKind::Check) {
        draw->AddRectFilled({min.x, top}, {min.x + box, top + box}, face);
        draw->AddRect({min.x, top}, {min.x + box, top + box}, Colour(kFrameLine));
        if (s.value) {
            draw->AddLine({min.x + 3 * k, top + 6 * k}, {min.x + 5 * k, top + 9 * k}, ink, 2 * k);
            draw->AddLine({min.x + 5 * k, top + 9 * k}, {min.x + 10 * k, top + 3 * k}, ink, 2 * k);
        }
    } else {
        const ImVec2 centre{min.x + box / 2, top + box / 2};
        draw->AddCircleFilled(centre, box / 2, face, 16);
        draw->AddCircle(centre, box / 2, Colour(kFrameLine), 16);
        if (s.value) draw->AddCircleFilled(centre, 2.5f * k, ink, 12);
    }
    const std::string caption = Cp1252ToUtf8(s.text);
    const float textTop = min.y + (r.w - ImGui::GetFontSize()) / 2;
    draw->PushClipRect(min, {min.x + r.z, min.y + r.w}, true);
    draw->AddText({min.x + box + 5 * k, textTop},
                  s.enabled ? Colour(s.foreColour) : Colour(kFrameLine), caption.c_str());
    draw->PopClipRect();
}

void DrawTextBox(LobbyControls& c, float k, LobbyControl id) {
    ControlState& s = c[id];
    if (!s.visible) return;
    const ImVec4 r = PixelRect(c, s, k);
    ImGui::SetCursorPos({r.x, r.y});
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ColourVec(s.backColour));
    ImGui::PushStyleColor(ImGuiCol_Text, ColourVec(s.foreColour));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        {3 * k, std::max(0.0f, (r.w - ImGui::GetFontSize()) / 2)});
    ImGui::SetNextItemWidth(r.z);
    if (c.focus == id) {
        ImGui::SetKeyboardFocusHere();
        c.focus = LobbyControl::None;
    }
    // Up to 259 characters of three UTF-8 bytes each fit.
    std::array<char, 1024> buffer{};
    const std::string utf8 = Cp1252ToUtf8(s.text);
    std::memcpy(buffer.data(), utf8.data(), std::min(utf8.size(), buffer.size() - 1));
    TextLimit limit{s.maxLength};
    ImGui::BeginDisabled(!s.enabled);
    if (ImGui::InputText(("##c" + std::to_string(static_cast<int>(id))).c_str(), buffer.data(),
                         buffer.size(),
                         ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackEdit,
                         TextBoxCallback, &limit)) {
        s.text = Utf8ToCp1252(buffer.data());
    }
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
}

// Keeps an up-down box to one digit from 0 to its largest: a digit typed replaces the one there
// was, and the arrow keys step it.
int UpDownCallback(ImGuiInputTextCallbackData* data) {
    const auto* s = static_cast<const ControlState*>(data->UserData);
    const auto show = [data](int number) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, std::to_string(number).c_str());
        data->SelectAll();
    };
    switch (data->EventFlag) {
        case ImGuiInputTextFlags_CallbackCharFilter:
            return data->EventChar >= '0' && data->EventChar <= '0' + s->maxNumber ? 0 : 1;
        case ImGuiInputTextFlags_CallbackEdit:
            if (data->BufTextLen > 1 && data->CursorPos > 0)
                show(data->Buf[data->CursorPos - 1] - '0');
            return 0;
        case ImGuiInputTextFlags_CallbackHistory: {
            const int step = data->EventKey == ImGuiKey_UpArrow ? 1 : -1;
            show(std::clamp(std::atoi(data->Buf) + step, 0, s->maxNumber));
            return 0;
        }
        default:
            return 0;
    }
}

// The box for the digit, then its down and up buttons, square, at the control's right end.
void DrawUpDown(LobbyControls& c, float k, LobbyControl id) {
    ControlState& s = c[id];
    const ImVec4 r = PixelRect(c, s, k);
    if (!s.visible || r.z <= 0 || r.w <= 0) return;
    const float button = r.w;
    const float gap = std::floor(2 * k);
    const float boxWidth = std::max(1.0f, r.z - 2 * (button + gap));
    const std::string tag = "##c" + std::to_string(static_cast<int>(id));
    s.number = std::clamp(s.number, 0, s.maxNumber);
    ImGui::BeginDisabled(!s.enabled);
    ImGui::SetCursorPos({r.x, r.y});
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ColourVec(s.backColour));
    ImGui::PushStyleColor(ImGuiCol_Text, ColourVec(s.foreColour));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        {3 * k, std::max(0.0f, (r.w - ImGui::GetFontSize()) / 2)});
    ImGui::SetNextItemWidth(boxWidth);
    std::array<char, 4> digits{};
    std::snprintf(digits.data(), digits.size(), "%d", static_cast<int>(s.number));
    const ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackCharFilter |
        ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackHistory;
    if (ImGui::InputText(tag.c_str(), digits.data(), digits.size(), flags, UpDownCallback, &s)) {
        s.number = std::clamp(std::atoi(digits.data()), 0, s.maxNumber);
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ImGui::PushStyleColor(ImGuiCol_Text, ColourVec(kBlack));
    ImGui::SetCursorPos({r.x + boxWidth + gap, r.y});
    if (ImGui::Button(("-" + tag + "down").c_str(), {button, button})) {
        s.number = std::max(0, s.number - 1);
    }
    ImGui::SetCursorPos({r.x + r.z - button, r.y});
    if (ImGui::Button(("+" + tag + "up").c_str(), {button, button})) {
        s.number = std::min(s.maxNumber, s.number + 1);
    }
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
}

// Returns a negative, zero or positive number, as strcmp does. Players and ping are compared as
// numbers because as text "10" would come before "9"; atoi yields 0 for text without leading
// digits. The names are compared without regard to case.
int CompareRows(const ListRow& a, const ListRow& b, int column) {
    switch (column) {
        case 1:
            return std::atoi(a.players.c_str()) - std::atoi(b.players.c_str());
        case 2:
            return std::atoi(a.ping.c_str()) - std::atoi(b.ping.c_str());
        case 3:
            return strcasecmp(a.hostPlayer.c_str(), b.hostPlayer.c_str());
        default:
            return strcasecmp(a.text.c_str(), b.text.c_str());
    }
}

// The rows in the order to show: list order, or sorted by the clicked column (equal rows keep
// their list order).
void OrderRows(const LobbyControls& c, LobbyViewState& state) {
    // The order is rebuilt from scratch on each call, so its indices fit the current rows even
    // after rows were added or removed.
    state.order.resize(c.rows.size());
    for (std::size_t i = 0; i < state.order.size(); ++i) state.order[i] = i;
    if (state.sortColumn < 0) return;
    std::stable_sort(state.order.begin(), state.order.end(), [&](std::size_t x, std::size_t y) {
        const int order = CompareRows(c.rows[x], c.rows[y], state.sortColumn);
        // Descending swaps the test and does not reverse the result, so equal rows keep their list
        // order both ways. The comparison must stay strict: std::stable_sort does not allow `>=`
        // or `<=`.
        return state.sortDescending ? order > 0 : order < 0;
    });
}

void DrawList(LobbyControls& c, LobbyViewState& state, bool doubleClick,
              std::vector<LobbyEvent>& events) {
    const float k = state.scale;
    const ControlState& s = c[LobbyControl::listServers];
    const ImVec4 r = PixelRect(c, s, k);
    if (r.z <= 0 || r.w <= 0) return;
    ImGui::SetCursorPos({r.x, r.y});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ColourVec(s.backColour));
    ImGui::PushStyleColor(ImGuiCol_TableRowBg, ColourVec(s.backColour));
    ImGui::PushStyleColor(ImGuiCol_TableRowBgAlt, ColourVec(s.backColour));
    ImGui::PushStyleColor(ImGuiCol_Text, ColourVec(s.foreColour));
    ImGui::PushStyleColor(ImGuiCol_TableHeaderBg, ColourVec(kButtonFace));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ColourVec(kButtonHover));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ColourVec(kButtonDown));
    const ImGuiTableFlags flags =
        ImGuiTableFlags_Resizable | ImGuiTableFlags_Sortable | ImGuiTableFlags_SortTristate |
        ImGuiTableFlags_BordersOuter | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollX |
        ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg;
    // ImGui adds the cell padding on both sides to the width a column is given.
    const float padding = 2 * ImGui::GetStyle().CellPadding.x;
    if (ImGui::BeginTable("listServers", 4, flags, {r.z, r.w})) {
        ImGui::TableSetupScrollFreeze(0, 1);
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            ImGui::TableSetupColumn(Cp1252ToUtf8(c.columns[i].header).c_str(),
                                    ImGuiTableColumnFlags_WidthFixed,
                                    std::max(1.0f, Px(c.columns[i].width, k) - padding));
        }
        ImGui::TableHeadersRow();
        if (ImGuiTableSortSpecs* sort = ImGui::TableGetSortSpecs(); sort && sort->SpecsDirty) {
            state.sortColumn = sort->SpecsCount > 0 ? sort->Specs[0].ColumnIndex : -1;
            state.sortDescending = sort->SpecsCount > 0 &&
                                   sort->Specs[0].SortDirection == ImGuiSortDirection_Descending;
            sort->SpecsDirty = false;
        }
        OrderRows(c, state);
        std::string clickedKey;
        bool joinClicked = false;
        // Only the rows in sight are built, so a long list costs a frame no more than a short.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(state.order.size()));
        while (clipper.Step()) {
            for (int shown = clipper.DisplayStart; shown < clipper.DisplayEnd; ++shown) {
                const ListRow& row = c.rows[state.order[static_cast<std::size_t>(shown)]];
                const bool selected = row.key == c.selectedKey;
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                if (selected) {
                    ImGui::PushStyleColor(ImGuiCol_Header, ColourVec(kSelectedRow));
                    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ColourVec(kSelectedRow));
                    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ColourVec(kSelectedRow));
                    ImGui::PushStyleColor(ImGuiCol_Text, ColourVec(kWhite));
                }
                const std::string label = Cp1252ToUtf8(row.text) + "##row" + row.key;
                if (ImGui::Selectable(label.c_str(), selected,
                                      ImGuiSelectableFlags_SpanAllColumns)) {
                    clickedKey = row.key;
                }
                if (doubleClick && ImGui::IsItemHovered()) {
                    clickedKey = row.key;
                    joinClicked = true;
                }
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted(row.players.c_str());
                ImGui::TableSetColumnIndex(2);
                ImGui::TextUnformatted(row.ping.c_str());
                ImGui::TableSetColumnIndex(3);
                ImGui::TextUnformatted(Cp1252ToUtf8(row.hostPlayer).c_str());
                if (selected) ImGui::PopStyleColor(4);
            }
        }
        // The width of a column the user is dragging, kept for the settings; the others keep
        // their stored widths exactly.
        if (ImGuiTable* table = ImGui::GetCurrentTable()) {
            for (const int resized : {static_cast<int>(table->ResizedColumn),
                                      static_cast<int>(table->LastResizedColumn)}) {
                if (resized < 0 || resized >= static_cast<int>(c.columns.size())) continue;
                const ImGuiTableColumn& column = table->Columns[resized];
                const auto width = static_cast<int32_t>(column.MaxX - column.MinX + 0.5f);
                if (width > 0 && width != static_cast<int32_t>(Px(c.columns[resized].width, k))) {
                    c.columns[resized].width =
                        static_cast<int32_t>(std::lround(width * kTwipsPerPixel / k));
                }
            }
        }
        ImGui::EndTable();
        if (!clickedKey.empty()) c.selectedKey = clickedKey;
        if (joinClicked) events.push_back(LobbyEvent::listServers_DblClick);
    }
    ImGui::PopStyleColor(7);
}

}  // namespace

// Encodes the code point as UTF-8 and lets Utf8ToCp1252 do the lookup: 0x20AC becomes E2 82 AC and
// comes back as 0x80. A '?' in the answer is taken to mean "no such character", so a real question
// mark has to be answered before that.
unsigned char Cp1252FromCodepoint(unsigned codepoint) {
    if (codepoint == '?') return '?';
    char utf8[5] = {};
    if (codepoint < 0x80) {
        utf8[0] = static_cast<char>(codepoint);
    } else if (codepoint < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (codepoint >> 6));
        utf8[1] = static_cast<char>(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        utf8[0] = static_cast<char>(0xE0 | (codepoint >> 12));
        utf8[1] = static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (codepoint & 0x3F));
    } else {
        // The code page has no characters beyond 0xFFFF, so four-byte sequences are not needed.
        return 0;
    }
    const std::string byte = Utf8ToCp1252(utf8);
    if (byte.size() != 1 || byte[0] == '?') return 0;
    return static_cast<unsigned char>(byte[0]);
}

void DrawLobbyControls(LobbyControls& c, LobbyViewState& state, bool doubleClick,
                       std::vector<LobbyEvent>& events) {
    using C = LobbyControl;
    using E = LobbyEvent;
    const float k = state.scale;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ColourVec(kBlack));
    ImGui::PushStyleColor(ImGuiCol_Button, ColourVec(kButtonFace));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ColourVec(kButtonHover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ColourVec(kButtonDown));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ColourVec(kWhite));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ColourVec(kWhite));
    ImGui::Begin("frmServerList", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);

    ImGui::PushStyleColor(ImGuiCol_Text, ColourVec(kBlack));
    DrawButton(c, k, C::cmdStop, E::cmdStop_Click, events);
    DrawButton(c, k, C::btnRefresh, E::btnRefresh_Click, events);
    DrawButton(c, k, C::btnJoin, E::btnJoin_Click, events);
    DrawButton(c, k, C::btnHost, E::btnHost_Click, events);
    ImGui::PopStyleColor();
    DrawList(c, state, doubleClick, events);
    DrawLabel(c, k, C::lblStatus);
    DrawFrame(c, k, C::fraGraphics);
    DrawOption(c, k, C::optDX8, E::optDX8_Click, events);
    DrawOption(c, k, C::optClassic, E::optClassic_Click, events);
    DrawFrame(c, k, C::fraView);
    DrawOption(c, k, C::optFullScreen, E::optFullScreen_Click, events);
    DrawOption(c, k, C::optWindowed, E::optWindowed_Click, events);
    DrawLabel(c, k, C::lblPlayer);
    DrawTextBox(c, k, C::txtPlayer);
    DrawLabel(c, k, C::lblGame);
    DrawTextBox(c, k, C::txtGame);
    DrawFrame(c, k, C::fraIP);
    DrawOption(c, k, C::chkForceIP, E::chkForceIP_Click, events);
    DrawTextBox(c, k, C::txtIP);
    DrawTextBox(c, k, C::txtListServerAddr);
    DrawLabel(c, k, C::lblBots);
    DrawUpDown(c, k, C::updBots);

    ImGui::End();
    ImGui::PopStyleColor(6);
    ImGui::PopStyleVar(2);
}

}  // namespace voidrun
