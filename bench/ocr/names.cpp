/*
 * Supplies the OCR benchmark's test names: nicknames grouped by script or difficulty, and the
 * character names drawn on the slots' top lines. Both lists are function-local statics, built on
 * the first call and returned by reference, so the reference stays valid for the whole run. The
 * benchmark draws each nickname in two fonts at three sizes and takes the character names in turn
 * across all of those slots.
 */
#include "names.hpp"

namespace quelbo::ocr::bench {

// clang-format off
const std::vector<Category>& Categories() {
  // Category names key the benchmark's per-category tallies, so each must be distinct or their
  // counts merge. Only the look-alike category ends with true, which lets its reads also count as
  // right by look-alike key; the others keep the default false.
  static const std::vector<Category> kCategories = {
      {"ordinary Latin",
       {"Xx_Player-1", "Ghostly42", "[TTV]Runner", "Solo.Queue", "q.e.d", "Mr_Blobby", "lowercase", "UPPERCASE",
        "MiXeDcAsE", "dash-and-dot.", "(Team)Lead", "{curly}", "<Angle>", "1234567890", "x1y2z3", "The.Real.Deal",
        "Hook-Me-Maybe", "no_hope_99", "BigBrainPlays", "cap7ain", "Luna_", "_Nova", "Rex.", "killer-main",
        "Survivor123", "ElevenChars", "Fast_Vault", "Pallet.Stun", "[EU]Doc", "(AFK)", "Meow-Meow", "Z3r0_C00L",
        "SneakyPete", "Totem.Hunter", "Loop.King", "MoriMe", "Gen_Rusher", "TeaBagger", "Flashlight.Saves",
        "Windows_XP", "DeadHard", "Borrowed.Time", "Quentin_Sleeps", "Hatch.Finder", "Mango#1", "Sir.Loops-A-Lot",
        "Pink_Panther", "Rusty_Nail", "CampFire", "Dr.Who", "Fog-Walker", "Night_Owl", "Big.Meg", "Tunnel.Vision",
        "Haddie", "Vault_Master", "Wiggle.Wiggle", "Dark_Mist", "Sprint.Burst", "BBQ_Chili", "Ruin-Undying",
        "Whispers", "Kindred_Spirit", "Bond.Leader", "Urban_Evasion", "Self.Care", "Calm_Spirit", "Stake-Out",
        "Lucky_Break", "Deja-Vu", "Head.On", "Lithe_Runner", "Balanced-Landing", "Smash.Hit", "Dance.With.Me",
        "Quick_Quiet", "Iron_Will", "Spine_Chill", "Adrenaline!", "Detective.Hunch", "Bloodhound", "Ghost.Face"}},
      {"short (1-2 chars)", {"a", "Bo", "ZZ", "J", "Kk", "x", "Q7", "mm"}},
      {"long (16+ chars)",
       {"Name_With_Many_Parts_2024", "abcdefghijklmnop", "Blood-Point_Farmer", "The_Entity_Is_Hungry",
        "Professional.Looper", "Never_Gonna_Give_You"}},
      {"look-alikes (0/O 1/l/I 5/S 8/B rn/m)",
       {"C0ldBl00d", "l1ttle_I", "Il1Il1", "OOO0OO", "B8B8", "S5nake5", "rnodern", "Olivia0", "xX_l0l_Xx",
        "1llusion", "N0vember", "Iron_Il", "B0bby8", "5teve", "O0_0O", "Al1ce", "W1ll0w", "Ka1Ol", "l0ngB0at",
        "Sl1pp3ry"},
       true},
      {"accented Latin",
       {"José", "Müller", "Zoë", "François", "Åsa_B", "Łukasz", "Ñandú", "Søren", "Crème.Brûlée", "Dvořák",
        "Ólafur", "Niño99"}},
      {"Greek", {"Αθηνά", "Ζευς", "Νίκος", "Ελπίδα"}},
      {"Cyrillic",
       {"Иван", "Смерть", "Медведь_77", "Ёжик", "Катюша", "Призрак", "Волк", "Лиса", "Дмитрий", "Охотник", "Тень",
        "Зверь"}},
      {"Chinese", {"小明", "龙之谷", "王者归来", "天下无敌", "夜猫子", "风清扬", "李白", "猎人123"}},
      {"Japanese", {"さくら", "カタカナ", "忍者ハットリ", "ゆうき"}},
      {"Korean", {"김철수", "하늘", "별빛", "용사"}},
  };
  return kCategories;
}

const std::vector<std::string_view>& CharacterNames() {
  // Sixteen names are cycled by index modulo the list size. The seventeenth slot drawn, index 16,
  // wraps back to NURSE, and each nickname's six slots get six consecutive names.
  static const std::vector<std::string_view> kNames = {
      "NURSE", "ANNA BERG", "HUNTRESS", "EMILE ROSS", "GHOST FACE", "JONAS WEBER", "SKULL MERCHANT", "LENA PARK",
      "BLIGHT", "OMAR HALE", "DEATHSLINGER", "MIRA STONE", "WRAITH", "PAUL REYES", "XENOMORPH", "IDA NOVAK"};
  return kNames;
}
// clang-format on

}  // namespace quelbo::ocr::bench
