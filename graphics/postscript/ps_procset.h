// The driver's PostScript procedure set PalluxDict, as the texts the prolog writes in order:
// the dictionary head (full or short), the page-level save, the font, text and image
// procedures, and the optional error handler. Every emitter of the PostScript road calls these
// short names, so each one here is real PostScript that the printer (and Ghostscript) runs.
//
// Procedures that refer to other procedures of the set look them up when they run: page content
// runs with PalluxDict on the dictionary stack. Operator aliases are bound at definition time.
#pragma once

namespace pallux::render {

// Shared opening after the dictionary line: aliases, scratch objects and the font basics.
#define PALLUX_PS_DICT_BASE                                                                       \
  "/o /load load def /d /def load def /bd {bind def} bind def\n"                                  \
  "/gs /gsave o d /gr /grestore o d /m /moveto o d /M /rmoveto o d /l /lineto o d\n"              \
  "/L /rlineto o d /C /rcurveto o d /ef /eofill o d /f /fill o d /S /stroke o d\n"                \
  "/cp /closepath o d /np /newpath o d /g /setgray o d /lw /setlinewidth o d\n"                   \
  "/lc /setlinecap o d /lj /setlinejoin o d /sd /setdash o d /spd /setpagedevice o d\n"           \
  "/sv /save o d /re /restore o d /rc /rectclip o d /rs /rectstroke o d /rf /rectfill o d\n"      \
  "/bufM matrix d /bufS 256 string d /pd_scratch 40 dict d\n"                                     \
  "/B {m 1 index 0 L 0 exch L neg 0 L cp}bd\n"                                                    \
  "/CB {np B eoclip np}bd\n"                                                                      \
  "/SF {dup neg 0 0 3 -1 roll 0 0 6 array astore selectfont}bd\n"                                 \
  "/ANSIVector ISOLatin1Encoding dup length array copy d\n"                                       \
  "ANSIVector dup 39 /quotesingle put dup 45 /hyphen put dup 96 /grave put dup 128 /Euro put\n"   \
  "dup 130 [/quotesinglbase /florin /quotedblbase /ellipsis /dagger /daggerdbl /circumflex\n"     \
  "/perthousand /Scaron /guilsinglleft /OE] putinterval dup 142 /Zcaron put\n"                    \
  "144 [/space /quoteleft /quoteright /quotedblleft /quotedblright /bullet /endash /emdash\n"     \
  "/tilde /trademark /scaron /guilsinglright /oe /space /zcaron /Ydieresis] putinterval\n"        \
  "/ANSIName {dup length 5 add string dup 3 -1 roll 1 index cvs length (-ANSI) putinterval\n"     \
  "cvn}bd\n"                                                                                      \
  "/ANSIEncode {dup ANSIName exch findfont dup length 1 add dict begin\n"                         \
  "{1 index /FID ne {d}{pop pop}ifelse}forall /Encoding ANSIVector d currentdict end\n"           \
  "definefont pop}bd\n"                                                                           \
  "/SDF {exch dup ANSIName /Font resourcestatus {pop pop}{dup ANSIEncode}ifelse ANSIName\n"       \
  "exch SF}bd\n"                                                                                  \
  "/AC {begin 3 index Encoding 3 1 roll put pd_Metrics 3 index 3 -1 roll put\n"                   \
  "CharProcs 3 1 roll put end}bd\n"                                                               \
  "/pd_CDev {aload pop pd_scratch begin /_uy exch d /_ux exch d /_ly exch d /_lx exch d\n"        \
  "_lx _ux 2 copy gt {exch}if _ly _uy 2 copy gt {exch}if 3 -1 roll exch end setcachedevice}bd\n"  \
  "/pd_BGa {exch begin pd_Metrics 1 index known {pd_Metrics 1 index get}{[0 0 0 0 0 0]}ifelse\n"  \
  "pd_CDev CharProcs 1 index known {CharProcs exch get exec}{pop}ifelse end}bd\n"                 \
  "/pd_BGe {exch begin pd_Metrics 1 index known {pd_Metrics 1 index get}{0}ifelse\n"              \
  "dup type /arraytype eq {pd_CDev}{0 setcharwidth}ifelse\n"                                      \
  "CharProcs 1 index known {CharProcs exch get exec}\n"                                           \
  "{dup /.notdef ne {dup where {exch get dup xcheck {exec}{pop}ifelse}{pop}ifelse}{pop}ifelse}\n" \
  "ifelse end}bd\n"                                                                               \
  "/pd_CF {10 dict begin /BuildGlyph exch d 1 exch div dup 0 0 4 -1 roll 0 0 6 array astore\n"    \
  "/FontMatrix exch d /FontType 3 d /FontBBox [0 0 1 FontMatrix 0 get div dup] d\n"               \
  "/Encoding 256 array d 0 1 255 {Encoding exch /.notdef put}for\n"                               \
  "/CharProcs 256 dict d CharProcs /.notdef {} put /pd_Metrics 256 dict d\n"                      \
  "/BuildChar {1 index /Encoding get exch get 1 index /BuildGlyph get exec}bind d\n"              \
  "currentdict end definefont pop}bd\n"                                                           \
  "/UDF {undefinefont}bd\n"                                                                       \
  "/freeVM {/vmreclaim where {pop 1 vmreclaim}if}bd\n"                                            \
  "/stbrk {currentpagedevice dup /Jog known {/Jog get 0 eq {1}{0}ifelse}{pop 1}ifelse\n"          \
  "1 dict dup /Jog 4 -1 roll put {spd}stopped {pop}if}bd\n"                                       \
  "/Fit {exch dup stringwidth currentfont dup /WMode known {/WMode get 1 eq}{pop false}ifelse\n"  \
  "{exch pop dup abs 4 -1 roll exch sub exch 0 lt {neg}if 1 index length dup 0 eq {pop 1}if div\n" \
  "0 exch 3 -1 roll}{pop 3 -1 roll exch sub 1 index length dup 0 eq {pop 1}if div 0 3 -1 roll}\n" \
  "ifelse ashow}bd\n"

// Full dictionary (the usual road). Its CF takes array metrics only.
inline constexpr char kPsDictFull[] =
    "\n/PalluxDict 80 dict def PalluxDict begin\n" PALLUX_PS_DICT_BASE
    "/CF {{PalluxDict begin pd_BGa end}pd_CF}bd\n";

// Short dictionary (EPS printing): the same names, so that every emitter of the EPS road finds
// what it calls; its CF also takes a bare width and falls back to a procedure of the glyph's name.
inline constexpr char kPsDictShort[] =
    "\n/PalluxDict 70 dict def PalluxDict begin\n" PALLUX_PS_DICT_BASE
    "/CF {{PalluxDict begin pd_BGe end}pd_CF}bd\n";

#undef PALLUX_PS_DICT_BASE

// SS runs save first and stores the result as pagesave afterwards, in the dictionary on top of the
// stack. RS therefore undoes that very definition along with the other changes to local memory,
// such as fonts defined since, and the graphics state; another RS needs a new SS. The printer
// refuses the restore if its stacks still hold composite objects made after the save, so page
// content must take its own dictionaries and strings off first. PalluxDict should be the top
// dictionary when SS runs, which is what the callers' form with PalluxDict begin and end ensures.
inline constexpr char kPsPageSave[] = "/SS {/pagesave save d}bd /RS {pagesave restore}bd\n";

// Font selection (device, composite East Asian, simulated variants), text and image procedures.
inline constexpr char kPsFontProcs[] =
    "/pd_LParams 12 dict d pd_LParams begin /_g false d /_vert false d end\n"
    "/fM matrix d /hrM [0 -1 1 0 0 0] d /iM [1 0 0.212557 1 0 0] d\n"
    "/Pscript_Windows_Font 64 dict d\n"
    "/hrCDevProcV-J {6 1 roll pop pop pop pop pop 0 1 index neg 8 index 2 div 3 index .88 mul\n"
    "5 -1 roll pop}bd\n"
    "/pd_em {dup /FontMatrix get 0 get exch dup /FDArray known {/FDArray get 0 get /FontMatrix get\n"
    "0 get mul}{pop}ifelse dup 0 eq {pop 1000}{1 exch div abs round}ifelse}bd\n"
    "/xF {dup neg 0 0 3 -1 roll 0 0 6 array astore makefont 2 copy Pscript_Windows_Font 3 1 roll\n"
    "put d}bd\n"
    "/XSE version {cvr}stopped {pop 9999}if 2015 lt\n"
    "{{pd_scratch begin /_a exch d /_i 0 d {pop pop currentpoint 3 -1 roll bufS dup 0 4 -1 roll\n"
    "put 0 1 getinterval show moveto _a _i get 0 rmoveto /_i _i 1 add d}exch cshow end}bind}\n"
    "{/xshow o}ifelse d\n"
    "/mFB {matrix makefont d}bd /mFI {iM makefont d}bd\n"
    "/pd_concatnames {exch 128 string cvs exch 128 string cvs 1 index length 1 index length\n"
    "1 index add string dup 0 5 index putinterval dup 3 -1 roll 4 -1 roll putinterval exch pop\n"
    "cvn}bd\n"
    "/pd_IsModeSwitchAble {/CIDInit /ProcSet resourcestatus {pop pop true}{false}ifelse}bd\n"
    "/pd_SwitchToNative {currentglobal pd_LParams /_g 3 -1 roll put false setglobal}bd\n"
    "/pd_SwitchToPrevious {pd_LParams /_g get setglobal}bd\n"
    "/pd_InstallCDevProcV {mark exch {dup /CIDFont findresource dup pd_em exch dup length 1 add\n"
    "dict begin {1 index /FID ne {d}{pop pop}ifelse}forall /CDevProc exch [1 index\n"
    "/hrCDevProcV-J load /exec cvx] cvx exch pop d currentdict end /CIDFont defineresource pop}\n"
    "stopped cleartomark}bd\n"
    "/pd_gen90ms {{/90ms-RKSJ-V}{/90ms-RKSJ-H}ifelse}bd\n"
    "/pd_mk {pd_IsModeSwitchAble {mark 4 1 roll {1 array astore composefont}stopped\n"
    "{cleartomark /Courier findfont}{exch pop}ifelse}{pop pop pop /Courier findfont}ifelse}bd\n"
    "/mF_V_CID {1 index exch true pd_gen90ms exch pd_mk d}bd\n"
    "/mF_83pv_CID {1 index exch /83pv-RKSJ-H exch pd_mk d}bd\n"
    "/mF_83V_CID {dup pd_InstallCDevProcV 1 index exch /83pv-RKSJ-H exch pd_mk d}bd\n"
    "/pd_DefLocalParams {pd_LParams begin /_vert false d /_cmap exch d /_base exch d\n"
    "/_stored exch d pop /_new exch d end}bd\n"
    "/pd_DefLocalVParams {pd_DefLocalParams pd_LParams /_vert true put}bd\n"
    "/pd_mF_Finally {pd_SwitchToNative pd_LParams begin _stored /Font resourcestatus\n"
    "{pop pop _stored findfont}{_new _cmap _base pd_mk}ifelse _new exch end d\n"
    "pd_SwitchToPrevious}bd\n"
    "/pd_mF_V_Finally {pd_LParams /_base get pd_InstallCDevProcV pd_mF_Finally}bd\n"
    "/mF_FE {pd_DefLocalParams pd_mF_Finally}bd\n"
    "/mF_V_FE {pd_DefLocalVParams pd_mF_V_Finally}bd\n"
    "/pd_bw {currentfont dup /FontType get 0 eq {pop 1}{dup /FontBBox known {/FontBBox get dup 3\n"
    "get exch 1 get sub abs dup 0 eq {pop 1000}if}{pop 1000}ifelse}ifelse 0 exch currentfont\n"
    "/FontMatrix get dtransform dup mul exch dup mul add sqrt 40 div dup 1 lt {pop 1}if}bd\n"
    "/pd_ov {pd_scratch begin /_o exch d /_q exch d /_n exch d currentpoint /_y exch d /_x exch d\n"
    "0 2 _o length 1 sub {/_k exch d _x _o _k get add _y _o _k 1 add get add m _n copy _q}for\n"
    "_x _y m /_q load end exec}bd\n"
    "/pd_4w {pd_bw 2 div 0 0 2 index dup dup 6 array astore}bd\n"
    "/pd_os {gs dup false charpath pd_bw lw S gr show}bd\n"
    "/pd_each {pd_scratch begin /_p exch d /_k exch d /_a exch d /_s exch d\n"
    "0 1 _s length 1 sub {/_i exch d currentpoint _s _i 1 getinterval _p m\n"
    "_a _i _k mul get _k 2 eq {_a _i 2 mul 1 add get}{0}ifelse M}for end}bd\n"
    "/XS {XSE}bd /XYS {xyshow}bd\n"
    "/SB {1 {show} pd_4w pd_ov}bd /ssB {pd_os}bd /sbB {1 {show} [1 0] pd_ov}bd\n"
    "/XB {2 {XS} pd_4w pd_ov}bd /xsB {1 {pd_os} pd_each}bd /xbB {2 {XS} [1 0] pd_ov}bd\n"
    "/XYB {2 {xyshow} pd_4w pd_ov}bd /xysB {2 {pd_os} pd_each}bd\n"
    "/xybB {2 {xyshow} [1 0] pd_ov}bd\n"
    "/Fitb {2 {Fit} pd_4w pd_ov}bd /FitB {1 {show} pd_4w pd_ov}bd\n"
    "/pd_Im {translate scale pd_scratch begin /_h exch d /_w exch d /_b exch d /_D exch d\n"
    "/_M exch d /_src currentfile d /_f1 null d /_f2 null d\n"
    "{/_src _src /ASCII85Decode filter d /_f1 _src d}if\n"
    "{/_src _src /RunLengthDecode filter d /_f2 _src d}if\n"
    "<</ImageType 1 /Width _w /Height _h /BitsPerComponent _b /Decode _D /ImageMatrix _M\n"
    "/DataSource _src>> image _f2 null ne {_f2 flushfile}if _f1 null ne {_f1 flushfile}if end}bd\n"
    "/ImGray {/DeviceGray setcolorspace pd_Im}bd\n"
    "/ImRGB {/DeviceRGB setcolorspace false 11 1 roll pd_Im}bd\n"
    "/ImIndex {pd_Im}bd\n";

// Replaces errordict's handleerror: the error, the offending command and the operand stack on a
// fresh page (A4 layout scaled to the page), each word on a white box. Its own names carry the
// pd_ prefix so that bind cannot take them for operators of the same name (such as ln).
inline constexpr char kPsErrorHandler[] =
    "errordict /handleerror {$error /newerror get {$error /newerror false put 24 dict begin\n"
    "/sbuf 256 string def /pd_tos {dup type /stringtype ne {sbuf cvs}if}def\n"
    "/pd_cat {exch dup length 2 index length add string dup dup 4 2 roll copy length 4 -1 roll\n"
    "putinterval}def\n"
    "/pd_pg {initgraphics currentpagedevice /PageSize get aload pop 842 div exch 595 div exch "
    "scale\n"
    "/Courier findfont 10 scalefont setfont /pd_ty 770 def}def\n"
    "/pd_wd {dup stringwidth pop gsave 1 setgray currentpoint 2 sub 3 -1 roll 11 rectfill "
    "grestore\n"
    "0 setgray show ( ) show}def\n"
    "/pd_ln {pd_ty 72 lt {showpage pd_pg}if 72 pd_ty moveto {( ) search {exch pop pd_wd}{pd_wd "
    "exit}ifelse}loop\n"
    "/pd_ty pd_ty 12 sub def}def\n"
    "/estk $error /ostack known {$error /ostack get}{null}ifelse def\n"
    "estk type /arraytype ne {/estk [] def}if\n"
    "erasepage pd_pg (ERROR: ) $error /errorname get pd_tos pd_cat pd_ln\n"
    "(OFFENDING COMMAND: ) $error /command get pd_tos pd_cat pd_ln (STACK: ) pd_ln\n"
    "estk length 1 sub -1 0 {estk exch get pd_tos pd_ln}for showpage end}if}bind put\n";

}  // namespace pallux::render
