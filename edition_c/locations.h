// The failure locations of edition C's program: every step that can fail has
// its own fixed number, which the failure report shows after "pgm-ctr:".
//
// The numbers go up in the order of the program, in steps of ten, grouped by
// hundreds: 100s the command line, 200s the pipeline, 300s to 500s the scaling
// pass, 600s the halving rows, 700s the doubling rows, 800s the progress line
// and the messages. A location is never reused, so a report names one step.
#pragma once

#include "edition_c/runtime/run_error.h"

namespace haldup::edition_c::loc {

using c_runtime::At;

// Command line and temp name.
inline constexpr At kCommandTail{100};
inline constexpr At kFirstBlank{110};
inline constexpr At kOperationText{120};
inline constexpr At kRest{130};
inline constexpr At kSecondBlank{140};
inline constexpr At kSourceName{150};
inline constexpr At kTargetName{160};
inline constexpr At kPassCountCharacter{170};
inline constexpr At kPassCount{180};
inline constexpr At kOperationCharacter{190};
inline constexpr At kTempStem{194};
inline constexpr At kTempName{196};

// Pipeline.
inline constexpr At kResolvedSource{197};  // the file a source link leads to, as a string
inline constexpr At kResolvedTarget{198};  // the file a target link leads to, as a string
inline constexpr At kOpenTarget{200};
inline constexpr At kCloseTarget{210};
inline constexpr At kPassNumber{220};
inline constexpr At kOpenTemp{230};
inline constexpr At kWriteTemp{240};
inline constexpr At kCloseTemp{250};
inline constexpr At kDeleteTemp{260};
inline constexpr At kRenameTargetToTemp{270};
inline constexpr At kSourceIsTemp{280};
inline constexpr At kRenameTempToTarget{290};

// Scaling pass: source, header string, limits, target header block.
inline constexpr At kOpenSource{300};
inline constexpr At kSourceLength{310};
inline constexpr At kReadHeader{320};
inline constexpr At kCopyHeader{330};
inline constexpr At kBitCount{340};
inline constexpr At kOffBits{350};
inline constexpr At kCompression{355};
inline constexpr At kWidth{360};
inline constexpr At kHeight{370};
inline constexpr At kWidthModulo{380};
inline constexpr At kHeightModulo{390};
inline constexpr At kNewWidth{400};
inline constexpr At kNewHeight{410};
inline constexpr At kImageSize{420};
inline constexpr At kFileSize{430};
inline constexpr At kPackWidth{440};
inline constexpr At kPackHeight{450};
inline constexpr At kPackImageSize{460};
inline constexpr At kPackFileSize{470};
inline constexpr At kCreateTarget{480};
inline constexpr At kCloseCreatedTarget{490};
inline constexpr At kOpenTargetBinary{500};
inline constexpr At kWriteHeader{510};
inline constexpr At kReadPalette{520};
inline constexpr At kWritePalette{530};
inline constexpr At kOutputRow{540};
inline constexpr At kCloseSourceAfterPass{560};
inline constexpr At kCloseTargetAfterPass{570};

// Halving row loop.
inline constexpr At kHalvingRow{600};
inline constexpr At kSeekFirstRow{610};
inline constexpr At kReadFirstRow{620};
inline constexpr At kSeekSecondRow{630};
inline constexpr At kReadSecondRow{640};
inline constexpr At kFirstRowOdd{650};   // byte 2x - 1 of the first row
inline constexpr At kSecondRowOdd{660};  // byte 2x - 1 of the second row
inline constexpr At kFirstRowEven{670};  // byte 2x of the first row
inline constexpr At kSecondRowEven{680};  // byte 2x of the second row
inline constexpr At kBlockAverage{690};
inline constexpr At kWriteHalvedRow{695};

// Doubling row loop.
inline constexpr At kDoublingRow{700};
inline constexpr At kSeekRow{710};
inline constexpr At kReadRow{720};
inline constexpr At kRowByte{730};
inline constexpr At kWriteDoubledRow{740};
inline constexpr At kWriteDoubledRowAgain{750};

// Progress line and messages.
inline constexpr At kPercentage{800};
inline constexpr At kProgressColumn{810};
inline constexpr At kUsageTab{820};

}  // namespace haldup::edition_c::loc
