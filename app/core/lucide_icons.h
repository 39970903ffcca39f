/*
 * Gives names to the icon code points that user interface code passes to text drawing in the icon
 * font, so an icon is drawn as a character and not loaded as a picture. Two parts have to stay in
 * step: the constants, which callers use, and the array at the end, which repeats them so that a
 * check can walk over them in a loop. Everything is constexpr and inline, so the header can be
 * included from many sources without duplicate definitions and needs no initialisation at run
 * time. The values mean something only in the bundled icon font; in another font the same code
 * points show something else or nothing.
 */
#pragma once

// The Lucide glyphs the App draws, named as the bundled font names them. The font maps each
// icon to a fixed code point of the private use area; a new glyph gets its line here, checked
// against the font by the font test.

namespace vellutara::lucide {

// clang-format off
inline constexpr char32_t kArchive           = 0xE041;
// From here the values rise line by line as far as kSquareDashedText, which makes a code that is
// already taken easy to spot. They are not contiguous: this one is 0xE042 and the next is 0xE048,
// so a code has to be looked up in the font and can't be counted on from its neighbour.
inline constexpr char32_t kArrowDown         = 0xE042;
inline constexpr char32_t kArrowLeft         = 0xE048;
inline constexpr char32_t kArrowRight        = 0xE049;
inline constexpr char32_t kArrowUp           = 0xE04A;
inline constexpr char32_t kBell              = 0xE059;
inline constexpr char32_t kBellOff           = 0xE05A;
inline constexpr char32_t kCalendar          = 0xE063;
inline constexpr char32_t kCheck             = 0xE06C;
// The four chevrons are consecutive, in the order down, left, right, up: 0xE06D, 0xE06E, 0xE06F,
// 0xE070. The arrows above run in the same order but with a gap after down, so an offset that
// turns one chevron into another does not carry over to the arrows. Choose a direction by name,
// not by arithmetic.
inline constexpr char32_t kChevronDown       = 0xE06D;
inline constexpr char32_t kChevronLeft       = 0xE06E;
inline constexpr char32_t kChevronRight      = 0xE06F;
inline constexpr char32_t kChevronUp         = 0xE070;
inline constexpr char32_t kCircle            = 0xE076;
// Sits one above kCircle, 0xE077 against 0xE076. With neighbours this close, a mistyped last digit
// still gives a valid character, and the result is a different icon, not an empty space.
inline constexpr char32_t kAlertCircle       = 0xE077;
inline constexpr char32_t kCloud             = 0xE088;
inline constexpr char32_t kCloudUpload       = 0xE091;
inline constexpr char32_t kCoins             = 0xE097;
inline constexpr char32_t kCopy              = 0xE09E;
inline constexpr char32_t kCpu               = 0xE0A9;
inline constexpr char32_t kDownload          = 0xE0B2;
inline constexpr char32_t kEllipsis          = 0xE0B6;
inline constexpr char32_t kExternalLink      = 0xE0B9;
inline constexpr char32_t kEye               = 0xE0BA;
// A state pair one code apart, like kBell and kBellOff or kLock and kLockOpen. That is no rule of
// the table: kFolder is 0xE0D7 while kFolderOpen is 0xE247, so a toggle should name both of its
// constants.
inline constexpr char32_t kEyeOff            = 0xE0BB;
inline constexpr char32_t kFile              = 0xE0C0;
inline constexpr char32_t kFileText          = 0xE0CC;
inline constexpr char32_t kFolder            = 0xE0D7;
inline constexpr char32_t kHammer            = 0xE0EC;
inline constexpr char32_t kHardDrive         = 0xE0ED;
inline constexpr char32_t kHardHat           = 0xE0EE;
inline constexpr char32_t kInbox             = 0xE0F7;
inline constexpr char32_t kInfo              = 0xE0F9;
inline constexpr char32_t kLayoutGrid        = 0xE0FF;
inline constexpr char32_t kLink              = 0xE102;
// A separate glyph from kLink, with a code of its own. The digit belongs to the name and is no
// version or count; kTrash2, kSettings2 and kBuilding2 carry it too, and kTrash2 and kBuilding2
// have no undigited partner here.
inline constexpr char32_t kLink2             = 0xE103;
inline constexpr char32_t kLock              = 0xE10B;
inline constexpr char32_t kLockOpen          = 0xE10C;
inline constexpr char32_t kLogIn             = 0xE10D;
inline constexpr char32_t kLogOut            = 0xE10E;
inline constexpr char32_t kMail              = 0xE10F;
inline constexpr char32_t kMapPin            = 0xE111;
inline constexpr char32_t kMaximize2         = 0xE113;
inline constexpr char32_t kMessageCircle     = 0xE116;
inline constexpr char32_t kMessageSquare     = 0xE117;
inline constexpr char32_t kMinimize2         = 0xE11B;
inline constexpr char32_t kMinus             = 0xE11C;
inline constexpr char32_t kMonitor           = 0xE11D;
inline constexpr char32_t kMoon              = 0xE11E;
inline constexpr char32_t kPanelLeft         = 0xE12A;
inline constexpr char32_t kPaperclip         = 0xE12D;
inline constexpr char32_t kPercent           = 0xE132;
inline constexpr char32_t kPhone             = 0xE133;
inline constexpr char32_t kPlay              = 0xE13C;
inline constexpr char32_t kPlus              = 0xE13D;
inline constexpr char32_t kPower             = 0xE140;
inline constexpr char32_t kPrinter           = 0xE141;
inline constexpr char32_t kRefreshCw         = 0xE145;
inline constexpr char32_t kRotateCcw         = 0xE148;
inline constexpr char32_t kSave              = 0xE14D;
inline constexpr char32_t kSearch            = 0xE151;
inline constexpr char32_t kSend              = 0xE152;
inline constexpr char32_t kSettings          = 0xE154;
inline constexpr char32_t kShield            = 0xE158;
inline constexpr char32_t kShoppingCart      = 0xE15C;
inline constexpr char32_t kSmartphone        = 0xE163;
inline constexpr char32_t kSquare            = 0xE167;
inline constexpr char32_t kEdit              = 0xE172;
inline constexpr char32_t kSun               = 0xE178;
inline constexpr char32_t kTrash2            = 0xE18E;
inline constexpr char32_t kTrendingDown      = 0xE190;
inline constexpr char32_t kTrendingUp        = 0xE191;
inline constexpr char32_t kAlertTriangle     = 0xE193;
inline constexpr char32_t kTruck             = 0xE194;
inline constexpr char32_t kUpload            = 0xE19E;
inline constexpr char32_t kUser              = 0xE19F;
inline constexpr char32_t kUserPlus          = 0xE1A2;
inline constexpr char32_t kUsers             = 0xE1A4;
inline constexpr char32_t kX                 = 0xE1B2;
inline constexpr char32_t kCalculator        = 0xE1BC;
inline constexpr char32_t kLayoutDashboard   = 0xE1C1;
inline constexpr char32_t kListChecks        = 0xE1D0;
inline constexpr char32_t kHistory           = 0xE1F5;
inline constexpr char32_t kPencil            = 0xE1F9;
inline constexpr char32_t kShieldAlert       = 0xE1FE;
inline constexpr char32_t kShieldCheck       = 0xE1FF;
inline constexpr char32_t kWallet            = 0xE204;
inline constexpr char32_t kChevronsUpDown    = 0xE211;
inline constexpr char32_t kExpand            = 0xE21A;
inline constexpr char32_t kCheckCircle2      = 0xE226;
inline constexpr char32_t kReply             = 0xE22A;
inline constexpr char32_t kReplyAll          = 0xE22B;
inline constexpr char32_t kLandmark          = 0xE23A;
inline constexpr char32_t kListPlus          = 0xE23F;
inline constexpr char32_t kSettings2         = 0xE245;
// The open counterpart of kFolder, far from it in the table because the lines are ordered by code
// and not by subject.
inline constexpr char32_t kFolderOpen        = 0xE247;
inline constexpr char32_t kArrowLeftRight    = 0xE24A;
inline constexpr char32_t kRocket            = 0xE286;
inline constexpr char32_t kBuilding2         = 0xE290;
inline constexpr char32_t kSlidersHorizontal = 0xE29A;
inline constexpr char32_t kUndo2             = 0xE2A1;
inline constexpr char32_t kCalendarDays      = 0xE2B9;
inline constexpr char32_t kCalendarClock     = 0xE304;
inline constexpr char32_t kFileEdit          = 0xE31F;
inline constexpr char32_t kCircleDot         = 0xE345;
inline constexpr char32_t kWand2             = 0xE357;
inline constexpr char32_t kReceipt           = 0xE3D3;
inline constexpr char32_t kSparkles          = 0xE412;
inline constexpr char32_t kArrowDownToLine   = 0xE455;
inline constexpr char32_t kArrowUpToLine     = 0xE45B;
inline constexpr char32_t kCircleUser        = 0xE461;
inline constexpr char32_t kKeyRound          = 0xE4A3;
inline constexpr char32_t kCable             = 0xE4E3;
inline constexpr char32_t kSlash             = 0xE51D;
inline constexpr char32_t kLayers3           = 0xE529;
inline constexpr char32_t kReceiptText       = 0xE5AC;
inline constexpr char32_t kHandCoins         = 0xE5B8;
// The highest value here. It is still below 0xF8FF, the end of the private use area in the Basic
// Multilingual Plane, so each constant, though typed char32_t, fits in one UTF-16 unit and needs
// no surrogate pair in a QString.
inline constexpr char32_t kSquareDashedText  = 0xE6EA;
// A second, shorter rising run starts here, back at 0xE05D after 0xE6EA. The constants as a whole
// are therefore not sorted, and neither is kAll, which lists them in this same order: a binary
// search over it would miss entries. When looking for a free or used code, read both runs.
inline constexpr char32_t kBold              = 0xE05D;
inline constexpr char32_t kItalic            = 0xE0FB;
inline constexpr char32_t kUnderline         = 0xE19A;
inline constexpr char32_t kRemoveFormatting  = 0xE3B3;
// A constant added here also needs its entry in kAll. The compiler reports an entry whose constant
// is gone, but not a constant without an entry: that one compiles, can be drawn, and is skipped by
// whatever loops over the array.
inline constexpr char32_t kClipboardPaste    = 0xE3E8;
// clang-format on

// Every glyph above, for the check that the bundled font holds them all.
inline constexpr char32_t kAll[] = {
    kArchive,
    kArrowDown,
    kArrowLeft,
    kArrowRight,
    kArrowUp,
    kBell,
    kBellOff,
    kCalendar,
    kCheck,
    kChevronDown,
    kChevronLeft,
    kChevronRight,
    kChevronUp,
    kCircle,
    kAlertCircle,
    kCloud,
    kCloudUpload,
    kCoins,
    kCopy,
    kCpu,
    kDownload,
    kEllipsis,
    kExternalLink,
    kEye,
    kEyeOff,
    kFile,
    kFileText,
    kFolder,
    kHammer,
    kHardDrive,
    kHardHat,
    kInbox,
    kInfo,
    kLayoutGrid,
    kLink,
    kLink2,
    kLock,
    kLockOpen,
    kLogIn,
    kLogOut,
    kMail,
    kMapPin,
    kMaximize2,
    kMessageCircle,
    kMessageSquare,
    kMinimize2,
    kMinus,
    kMonitor,
    kMoon,
    kPanelLeft,
    kPaperclip,
    kPercent,
    kPhone,
    kPlay,
    kPlus,
    kPower,
    kPrinter,
    kRefreshCw,
    kRotateCcw,
    kSave,
    kSearch,
    kSend,
    kSettings,
    kShield,
    kShoppingCart,
    kSmartphone,
    kSquare,
    kEdit,
    kSun,
    kTrash2,
    kTrendingDown,
    kTrendingUp,
    kAlertTriangle,
    kTruck,
    kUpload,
    kUser,
    kUserPlus,
    kUsers,
    kX,
    kCalculator,
    kLayoutDashboard,
    kListChecks,
    kHistory,
    kPencil,
    kShieldAlert,
    kShieldCheck,
    kWallet,
    kChevronsUpDown,
    kExpand,
    kCheckCircle2,
    kReply,
    kReplyAll,
    kLandmark,
    kListPlus,
    kSettings2,
    kFolderOpen,
    kArrowLeftRight,
    kRocket,
    kBuilding2,
    kSlidersHorizontal,
    kUndo2,
    kCalendarDays,
    kCalendarClock,
    kFileEdit,
    kCircleDot,
    kWand2,
    kReceipt,
    kSparkles,
    kArrowDownToLine,
    kArrowUpToLine,
    kCircleUser,
    kKeyRound,
    kCable,
    kSlash,
    kLayers3,
    kReceiptText,
    kHandCoins,
    kSquareDashedText,
    kBold,
    kItalic,
    kUnderline,
    kRemoveFormatting,
    kClipboardPaste,
};

}  // namespace vellutara::lucide
