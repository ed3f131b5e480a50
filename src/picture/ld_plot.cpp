#include "picture/ld_plot.h"
#include "base/counted.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "model/chromosome_runs.h"

namespace qm {

std::string Xml_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters are not allowed in XML text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
          out += '?';
        } else {
          out += c;
        }
    }
  }
  return out;
}

namespace {

// Colour steps: values are drawn in hundredths, fine enough that no eye
// tells neighbouring steps apart, and few enough that the diamonds of one
// colour share one path element.
constexpr int kLevels = 100;

// Widest the triangle is drawn, and widest a single SNP is, in user units.
constexpr double kTriangleWidth = 1400.0;
constexpr double kWidestCell = 16.0;
constexpr double kMargin = 16.0;
constexpr double kHeaderHeight = 100.0;     // title lines and legend row
constexpr double kConnectorHeight = 60.0;   // from the SNP axis down to the position axis
constexpr double kPanelHeading = 24.0;      // a triangle's own title line, when there are several
// The two tones of a block outline: black dashes over a white line, the
// black three times as long as the white between, so that the outline reads
// as black on light cells.
constexpr const char* kBlockRim = "#ffffff";
constexpr const char* kBlockLine = "#000000";
constexpr const char* kBlockDashes = "4.5 1.5";
constexpr double kNameFont = 8.0;
constexpr double kTickFont = 10.0;
// Average advance of a sans-serif character per unit of font size, to keep
// text inside the picture and apart.
constexpr double kCharWidth = 0.62;

int Level(float value) {
  const long level = std::lround(static_cast<double>(value) * kLevels);
  return static_cast<int>(std::clamp<long>(level, 0, kLevels));
}

std::string Level_colour(PlotMeasure measure, int level) {
  // |D'| runs from white to full red, the scale LD plots have long used;
  // r-square from white to black.
  const int fade = static_cast<int>(std::lround(255.0 * (kLevels - level) / kLevels));
  char text[8];
  if (measure == PlotMeasure::kDprime) {
    std::snprintf(text, sizeof text, "#ff%02x%02x", fade, fade);
  } else {
    std::snprintf(text, sizeof text, "#%02x%02x%02x", fade, fade, fade);
  }
  return text;
}

// A coordinate with at most two decimals and no trailing zeros.
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}


double Text_width(const std::string& text, double fontSize) {
  // UTF-8 continuation bytes do not start a character.
  size_t chars = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  }
  return static_cast<double>(chars) * kCharWidth * fontSize;
}

// Tick spacing of about eight ticks over the range: 1, 2 or 5 times a power of ten.
double Tick_step(double range) {
  if (!(range > 0.0)) return 1.0;
  const double raw = range / 8.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10.0 * power;
}

// Unit of the axis labels for a tick step in bp: Mb for steps of 100 kb and
// more, kb for steps of 100 bp and more, bp below; with as many decimals as
// the step needs.
struct AxisUnit {
  const char* name;
  double size;
  int decimals;
};
AxisUnit Axis_unit(double step) {
  AxisUnit unit{"bp", 1.0, 0};
  if (step >= 1e5) {
    unit = {"Mb", 1e6, 0};
  } else if (step >= 100.0) {
    unit = {"kb", 1e3, 0};
  }
  const double inUnits = step / unit.size;
  if (inUnits < 1.0) unit.decimals = static_cast<int>(std::ceil(-std::log10(inUnits) - 1e-9));
  return unit;
}

std::string Fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Measure_name(PlotMeasure measure) {
  return measure == PlotMeasure::kDprime ? "|D'|" : "r\u00b2";
}

// Diamonds grouped by colour level: one path per level. A run of pairs of
// one row with the same level is one parallelogram. Coordinates are in tile
// units: the diamond of tiles (i, j), 0-based, has its left corner at
// (i + j, i - j), and the group's transform places and scales them.
struct DiamondPaths {
  std::vector<std::string> byLevel = std::vector<std::string>(kLevels + 1);

  void Run(uint32_t i, uint32_t j, uint32_t length, int level) {
    std::string& d = byLevel[static_cast<size_t>(level)];
    const int64_t x = static_cast<int64_t>(i) + j;
    const int64_t y = static_cast<int64_t>(i) - j;
    const std::string l = std::to_string(length);
    d.append("M").append(std::to_string(x)).append(" ").append(std::to_string(y));
    d.append("l").append(l).append(" -").append(l).append(" 1 1 -").append(l).append(" ").append(l).append("z");
  }
  // The upper half of a diamond: pairs of SNPs within one tile.
  void Diagonal(uint32_t i, int level) {
    std::string& d = byLevel[static_cast<size_t>(level)];
    d.append("M").append(std::to_string(2 * static_cast<int64_t>(i))).append(" 0l1 -1 1 1z");
  }
};

// Emits one row of levels (entry j - first, -1 where nothing is drawn) as runs.
void Emit_row(DiamondPaths& paths, uint32_t i, uint32_t first, const std::vector<int>& levels) {
  size_t k = 0;
  while (k < levels.size()) {
    if (levels[k] < 0) {
      ++k;
      continue;
    }
    size_t end = k + 1;
    while (end < levels.size() && levels[end] == levels[k]) ++end;
    paths.Run(i, first + static_cast<uint32_t>(k), static_cast<uint32_t>(end - k), levels[k]);
    k = end;
  }
}

bool Check_input(const LdPlotInput& input, const std::string& path, std::ostream& err) {
  const size_t n = input.snps.size();
  if (n == 0) {
    err << "LD picture " << path << ": no SNP to draw" << std::endl;
    return false;
  }
  if (!input.measure) {
    err << "LD picture " << path << ": no pair measure given" << std::endl;
    return false;
  }
  if (input.result == nullptr) return true;
  for (const BlockResult& block : input.result->blocks) {
    bool inside = block.firstColumn >= 1 && block.firstColumn <= block.lastColumn && block.lastColumn <= n;
    for (uint32_t tag : block.tagColumns) inside = inside && tag >= 1 && tag <= n;
    if (!inside) {
      err << "LD picture " << path << ": block of columns " << block.firstColumn << " to "
          << block.lastColumn << " lies outside the " << n << " kept SNPs" << std::endl;
      return false;
    }
  }
  return true;
}

// One triangle of the picture: the SNPs of one chromosome run, in the layout
// given; its diamonds (or tiles), the block outlines and tag marks inside it,
// the lines to its position axis, the axis and the SNP names. Element ids end
// in idEnd.
void Write_panel(std::ostream& svg, const LdPlotInput& input, const LdPlotOptions& options,
                 std::span<const SnpRecord> snps, const DrawnSpan& span,
                 const std::vector<uint32_t>& lastPartner, const ChromosomeRun& run,
                 const LdPlotLayout& layout, const std::string& idEnd) {
  const uint32_t first = run.first;
  const uint32_t count = run.last - run.first + 1;
  const uint32_t tile = layout.tile;
  const uint32_t tileCount = (count + tile - 1) / tile;
  const double triangleWidth = layout.cell * count;
  const double connectorTop = layout.base + 10.0;
  const double axisY = connectorTop + kConnectorHeight;
  const double namesTop = axisY + 40.0;

  // Genomic place of every SNP on the position axis.
  double low = static_cast<double>(first), high = static_cast<double>(run.last);
  if (span.positionsKnown) {
    low = static_cast<double>(snps[first - 1].position);
    high = static_cast<double>(snps[run.last - 1].position);
  }
  const auto axisX = [&](double value) {
    if (!(high > low)) return layout.left + triangleWidth / 2.0;
    return layout.left + (value - low) / (high - low) * triangleWidth;
  };
  const auto snpValue = [&](uint32_t column) {
    return span.positionsKnown ? static_cast<double>(snps[column - 1].position) : static_cast<double>(column);
  };
  const auto snpX = [&](uint32_t column) { return layout.left + ((column - first) + 0.5) * layout.cell; };
  const auto inside = [&](uint32_t column) { return column >= first && column <= run.last; };

  // Diamonds (or tiles), row by row; tiles are counted from the triangle's
  // first SNP.
  DiamondPaths paths;
  std::vector<double> sum(tileCount);
  std::vector<uint32_t> pairs(tileCount);
  std::vector<int> levels;
  for (uint32_t row = 0; row < tileCount; ++row) {
    const uint32_t firstColumn = first + row * tile;
    const uint32_t lastColumn = std::min(run.last, firstColumn + tile - 1);
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(pairs.begin(), pairs.end(), 0u);
    uint32_t lastTile = row;
    for (uint32_t a = firstColumn; a <= lastColumn; ++a) {
      for (uint32_t b = a + 1; b <= lastPartner[a]; ++b) {
        const PairLd ld = input.measure(a, b);
        const uint32_t j = (b - first) / tile;
        sum[j] += options.measure == PlotMeasure::kDprime ? ld.dprime : ld.r2;
        ++pairs[j];
        lastTile = std::max(lastTile, j);
      }
    }
    if (pairs[row] > 0) paths.Diagonal(row, Level(static_cast<float>(sum[row] / pairs[row])));
    levels.assign(lastTile - row, -1);
    for (uint32_t j = row + 1; j <= lastTile; ++j) {
      if (pairs[j] > 0) levels[j - row - 1] = Level(static_cast<float>(sum[j] / pairs[j]));
    }
    Emit_row(paths, row, row + 1, levels);
  }

  // The triangle: one path per colour, thin strokes of the same colour close
  // the hairline seams that anti-aliasing leaves between neighbours.
  const double unit = layout.cell * tile / 2.0;
  svg << "<g id=\"pairs" << idEnd << "\" transform=\"translate(" << Num(layout.left) << " " << Num(layout.base)
      << ") scale(" << unit << ")\" stroke-width=\"0.06\" stroke-linejoin=\"round\">\n";
  for (int level = 0; level <= kLevels; ++level) {
    const std::string& d = paths.byLevel[static_cast<size_t>(level)];
    if (d.empty()) continue;
    const std::string colour = Level_colour(options.measure, level);
    svg << "<path fill=\"" << colour << "\" stroke=\"" << colour << "\" d=\"" << d << "\"/>\n";
  }
  svg << "</g>\n";

  // Block outlines: the triangle that encloses the block's pairs, from the
  // left edge of its first SNP to the right edge of its last (a block taken
  // from a table that runs on past the chromosome is cut at its end). Each is
  // drawn twice, as wide as ever: white, then black dashes over it, so that
  // the black shows on the white and red cells of |D'| and the white between
  // the dashes on the black cells of r-square; no single colour stands out
  // on both scales, and a wider white rim would hide the pairs beside the
  // outline once the cells are small.
  if (input.result != nullptr) {
    std::vector<std::string> outlines;
    for (const BlockResult& block : input.result->blocks) {
      if (!inside(block.firstColumn)) continue;
      const uint32_t lastColumn = std::min(block.lastColumn, run.last);
      if (lastColumn <= block.firstColumn) continue;
      const double leftX = layout.left + (block.firstColumn - first) * layout.cell;
      const double rightX = layout.left + (lastColumn - first + 1) * layout.cell;
      const double apexY = layout.base - (lastColumn - block.firstColumn + 1) * layout.cell / 2.0;
      outlines.push_back(Num(leftX) + "," + Num(layout.base) + " " + Num((leftX + rightX) / 2) + "," +
                         Num(apexY) + " " + Num(rightX) + "," + Num(layout.base));
    }
    svg << "<g id=\"block-rims" << idEnd << "\" fill=\"none\" stroke=\"" << kBlockRim
        << "\" stroke-width=\"1.2\" stroke-linejoin=\"round\">\n";
    for (const std::string& points : outlines) svg << "<polygon points=\"" << points << "\"/>\n";
    svg << "</g>\n";
    svg << "<g id=\"blocks" << idEnd << "\" fill=\"none\" stroke=\"" << kBlockLine
        << "\" stroke-width=\"1.2\" stroke-dasharray=\"" << kBlockDashes << "\" stroke-linejoin=\"round\">\n";
    for (const std::string& points : outlines) svg << "<polygon class=\"block\" points=\"" << points << "\"/>\n";
    svg << "</g>\n";
    // Tag marks under the SNP axis.
    svg << "<g id=\"tags" << idEnd << "\" fill=\"#1f4e9c\">\n";
    // Marks as wide as a SNP, between a thin tick and a small triangle, so
    // that neighbouring tags stay apart when SNPs are dense.
    const double half = std::clamp(layout.cell / 2.0 - 0.1, 0.3, 4.0);
    for (const BlockResult& block : input.result->blocks) {
      for (uint32_t tag : block.tagColumns) {
        if (!inside(tag)) continue;
        const double x = snpX(tag);
        svg << "<polygon class=\"tag\" points=\"" << Num(x - half) << "," << Num(layout.base + 9) << " "
            << Num(x) << "," << Num(layout.base + 2) << " " << Num(x + half) << ","
            << Num(layout.base + 9) << "\"/>\n";
      }
    }
    svg << "</g>\n";
  }

  // Lines from each SNP's place on the SNP axis to its position.
  svg << "<g id=\"connectors" << idEnd << "\" stroke=\"#8c8c8c\" stroke-width=\""
      << Num(std::clamp(layout.cell / 6, 0.1, 0.6)) << "\">\n";
  std::string lines;
  for (uint32_t j = first; j <= run.last; ++j) {
    lines.append("M").append(Num(snpX(j))).append(" ").append(Num(connectorTop));
    lines.append("L").append(Num(axisX(snpValue(j)))).append(" ").append(Num(axisY));
  }
  svg << "<path fill=\"none\" d=\"" << lines << "\"/>\n</g>\n";

  // Position axis with ticks in bp, kb or Mb.
  const double step = Tick_step(high - low);
  const AxisUnit axisUnit = span.positionsKnown ? Axis_unit(step) : AxisUnit{"", 1.0, 0};
  svg << "<g id=\"axis" << idEnd << "\" font-size=\"" << Num(kTickFont) << "\" stroke-width=\"0.8\">\n";
  svg << "<line x1=\"" << Num(axisX(low)) << "\" y1=\"" << Num(axisY) << "\" x2=\"" << Num(axisX(high))
      << "\" y2=\"" << Num(axisY) << "\" stroke=\"#000000\"/>\n";
  double lastLabelEnd = -1e300;
  for (double tick = std::ceil(low / step) * step; tick <= high + 1e-9 * step; tick += step) {
    const double x = axisX(tick);
    const std::string label = Fixed(tick / axisUnit.size, axisUnit.decimals);
    svg << "<line x1=\"" << Num(x) << "\" y1=\"" << Num(axisY) << "\" x2=\"" << Num(x) << "\" y2=\""
        << Num(axisY + 4) << "\" stroke=\"#000000\"/>";
    // A label that would touch the one before is left out.
    const double halfWidth = Text_width(label, kTickFont) / 2.0;
    if (x - halfWidth > lastLabelEnd + 4.0) {
      svg << "<text x=\"" << Num(x) << "\" y=\"" << Num(axisY + 15) << "\" text-anchor=\"middle\">"
          << label << "</text>";
      lastLabelEnd = x + halfWidth;
    }
    svg << "\n";
  }
  const std::string& chromosome = snps[first - 1].chromosome;
  std::string axisTitle;
  if (span.positionsKnown) {
    axisTitle = "position on " + chromosome + " (" + axisUnit.name + ")";
    if (!chromosome.empty() && std::isdigit(static_cast<unsigned char>(chromosome[0]))) {
      axisTitle = "position on chromosome " + chromosome + " (" + axisUnit.name + ")";
    }
  } else {
    axisTitle = "SNP number (positions unknown)";
  }
  svg << "<text x=\"" << Num(layout.left + triangleWidth / 2) << "\" y=\"" << Num(axisY + 30)
      << "\" text-anchor=\"middle\">" << Xml_escape(axisTitle) << "</text>\n</g>\n";

  // SNP names at their positions, read upwards, where they fit: a name is
  // left out when it would touch the one placed before.
  svg << "<g id=\"names" << idEnd << "\" font-size=\"" << Num(kNameFont)
      << "\" fill=\"#333333\" text-anchor=\"end\">\n";
  double lastNameX = -1e300;
  for (uint32_t j = first; j <= run.last; ++j) {
    if (snps[j - 1].name.empty()) continue;
    const double x = axisX(snpValue(j));
    if (x - lastNameX < kNameFont * 1.15) continue;
    lastNameX = x;
    svg << "<text transform=\"translate(" << Num(x + kNameFont * 0.35) << " " << Num(namesTop)
        << ") rotate(-90)\">" << Xml_escape(snps[j - 1].name) << "</text>\n";
  }
  svg << "</g>\n";
}

}  // namespace

std::string Chromosome_label(const std::string& chromosome) {
  const bool bare = (!chromosome.empty() && std::isdigit(static_cast<unsigned char>(chromosome[0]))) ||
                    chromosome == "X" || chromosome == "Y" || chromosome == "M" || chromosome == "MT";
  return bare ? "chr" + chromosome : chromosome;
}

bool Check_plot_chromosomes(std::span<const SnpRecord> snps, const std::string& inputName,
                            std::ostream& err) {
  const std::vector<ChromosomeRun> runs = Chromosome_runs(snps);
  if (runs.size() <= kMostDrawnChromosomes) return true;
  std::vector<std::string> names;
  for (const ChromosomeRun& run : runs) names.push_back(snps[run.first - 1].chromosome);
  std::string listed;
  for (size_t k = 0; k < names.size() && k < 5; ++k) listed += (k ? ", " : "") + names[k];
  if (names.size() > 5) listed += ", ...";
  std::sort(names.begin(), names.end());
  const size_t distinct = static_cast<size_t>(std::unique(names.begin(), names.end()) - names.begin());
  err << "quillmark: " << inputName << ": --plot draws at most " << kMostDrawnChromosomes
      << " chromosomes, one triangle each, and the SNPs lie on " << distinct << " (" << listed << ")";
  if (distinct < runs.size()) err << " in " << runs.size() << " stretches, as the input is not sorted by chromosome";
  err << ": choose one with --chr (or part of one with --region)" << std::endl;
  return false;
}

bool Write_ld_svg(const std::string& path, const LdPlotInput& input, const LdPlotOptions& options,
                  std::ostream& err, LdPlotLayout* layoutOut, std::vector<LdPlotLayout>* panelsOut) {
  if (!Check_input(input, path, err)) return false;
  const std::span<const SnpRecord> snps = input.snps;
  const uint32_t n = static_cast<uint32_t>(snps.size());
  const DrawnSpan span = Make_drawn_span(snps, options.maxKb);
  const std::vector<ChromosomeRun> runs = Chromosome_runs(snps);
  if (runs.size() > kMostDrawnChromosomes) {
    err << "LD picture " << path << ": the SNPs lie on " << runs.size()
        << " chromosomes, more than the " << kMostDrawnChromosomes
        << " one picture draws; draw one chromosome at a time (--chr)" << std::endl;
    return false;
  }
  const bool several = runs.size() > 1;

  // The pairs drawn: per column its last partner, their count and, per
  // triangle, the widest gap.
  std::vector<uint32_t> lastPartner(n + 1, 0);
  uint64_t pairCount = 0;
  for (uint32_t a = 1; a <= n; ++a) {
    lastPartner[a] = Last_drawn_partner(snps, span, a);
    pairCount += lastPartner[a] - a;
  }

  // Tiles of k x k SNPs once the pairs outnumber the budget; one size for
  // every triangle, so that the budget bounds the whole file.
  uint32_t tile = 1;
  const uint64_t budget = std::max<uint64_t>(options.diamondBudget, 1);
  while (pairCount / (static_cast<uint64_t>(tile) * tile) > budget) ++tile;

  // Geometry: the title lines and the legend, then one triangle per
  // chromosome, one under the other, each with its heading (when there are
  // several), its position axis and its SNP names.
  const std::string measureName = Measure_name(options.measure);
  std::string title = "LD of " + input.region + ": " + Counted(n, "SNP", "SNPs") + ", " +
                      Counted(input.sampleCount, "sample", "samples");
  std::string subtitle = "blocks: " + input.blockDefinition + "; tags: " + input.criterion +
                         "; colour: " + measureName + "; pairs up to " + Num(options.maxKb) +
                         (span.positionsKnown ? " kb" : " SNPs") + " apart";
  if (tile > 1) {
    subtitle += "; tiles of " + std::to_string(tile) + "\u00d7" + std::to_string(tile) +
                " SNPs, each the mean " + measureName + " of its pairs";
  }
  if (several) subtitle += "; one triangle per chromosome";
  struct Panel {
    ChromosomeRun run;        // its SNPs: working columns run.first..run.last
    LdPlotLayout layout;      // its geometry; layout.left set once the width is known
    double triangleWidth;     // width of its SNP axis
    double top;               // y where it starts (its heading, when drawn)
    std::string heading;      // its title line; empty for a picture of one chromosome
  };
  std::vector<Panel> panels;
  double contentWidth = std::max({Text_width(title, 15.0) * 1.1, Text_width(subtitle, 12.0), 420.0});
  double top = kHeaderHeight + 8.0;
  for (const ChromosomeRun& run : runs) {
    Panel panel{run, LdPlotLayout{}, 0.0, top, ""};
    const uint32_t count = run.last - run.first + 1;
    LdPlotLayout& layout = panel.layout;
    layout.tile = tile;
    layout.firstColumn = run.first;
    layout.cell = std::min(kWidestCell, kTriangleWidth / count);
    panel.triangleWidth = layout.cell * count;
    uint32_t widestGap = 0, blockGap = 0;
    for (uint32_t a = run.first; a <= run.last; ++a) widestGap = std::max(widestGap, lastPartner[a] - a);
    if (input.result != nullptr) {
      for (const BlockResult& block : input.result->blocks) {
        if (block.firstColumn < run.first || block.firstColumn > run.last) continue;
        blockGap = std::max(blockGap, std::min(block.lastColumn, run.last) - block.firstColumn);
      }
    }
    double triangleTop = top;
    if (several) {
      const SnpRecord& first = snps[run.first - 1];
      const SnpRecord& last = snps[run.last - 1];
      panel.heading = first.chromosome.empty() ? std::string("unnamed chromosome")
                                               : Chromosome_label(first.chromosome);
      if (span.positionsKnown) {
        panel.heading += ":" + std::to_string(first.position) + "-" + std::to_string(last.position);
      }
      panel.heading += ": " + Counted(count, "SNP", "SNPs");
      contentWidth = std::max(contentWidth, Text_width(panel.heading, 13.0) * 1.1);
      triangleTop += kPanelHeading;
    }
    contentWidth = std::max(contentWidth, panel.triangleWidth);
    const uint32_t heightGap = std::max(widestGap + tile, blockGap + 1);
    layout.base = triangleTop + heightGap * layout.cell / 2.0;
    size_t longestName = 0;
    for (uint32_t j = run.first; j <= run.last; ++j) longestName = std::max(longestName, snps[j - 1].name.size());
    const double namesTop = layout.base + 10.0 + kConnectorHeight + 40.0;
    top = namesTop + static_cast<double>(longestName) * kCharWidth * kNameFont + kMargin;
    panels.push_back(panel);
  }
  const double width = std::ceil(contentWidth + 2 * kMargin);
  const double height = std::ceil(top);
  for (Panel& panel : panels) {
    panel.layout.width = width;
    panel.layout.height = height;
    panel.layout.left = (width - panel.triangleWidth) / 2.0;
  }
  if (layoutOut != nullptr) *layoutOut = panels.front().layout;
  if (panelsOut != nullptr) {
    panelsOut->clear();
    for (const Panel& panel : panels) panelsOut->push_back(panel.layout);
  }

  MessageObserver quiet(err);
  OutputFile file(path, quiet);
  if (!file.is_open()) return false;
  std::ostream& svg = file.stream();

  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(width) << "\" height=\""
      << Num(height) << "\" viewBox=\"0 0 " << Num(width) << " " << Num(height)
      << "\" font-family=\"Helvetica, Arial, sans-serif\">\n";
  svg << "<title>" << Xml_escape(title) << "</title>\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

  // Title lines.
  svg << "<text x=\"" << Num(kMargin) << "\" y=\"31\" font-size=\"15\" font-weight=\"bold\">"
      << Xml_escape(title) << "</text>\n";
  svg << "<text x=\"" << Num(kMargin) << "\" y=\"50\" font-size=\"12\">" << Xml_escape(subtitle)
      << "</text>\n";
  // Legend: the colour bar with its ticks, a block outline and a tag mark.
  {
    const double barLeft = kMargin + 40.0, barTop = 62.0, barWidth = 200.0, barHeight = 10.0;
    svg << "<g id=\"legend\" font-size=\"10\">\n";
    svg << "<text x=\"" << Num(kMargin) << "\" y=\"" << Num(barTop + 9) << "\" font-size=\"11\">"
        << Xml_escape(measureName) << "</text>\n";
    for (int step = 0; step < 50; ++step) {
      const int level = step * 2 + 1;
      svg << "<rect x=\"" << Num(barLeft + step * barWidth / 50) << "\" y=\"" << Num(barTop)
          << "\" width=\"" << Num(barWidth / 50 + 0.3) << "\" height=\"" << Num(barHeight)
          << "\" fill=\"" << Level_colour(options.measure, level) << "\"/>\n";
    }
    svg << "<rect x=\"" << Num(barLeft) << "\" y=\"" << Num(barTop) << "\" width=\"" << Num(barWidth)
        << "\" height=\"" << Num(barHeight) << "\" fill=\"none\" stroke=\"#555555\" stroke-width=\"0.5\"/>\n";
    for (int t = 0; t <= 5; ++t) {
      const double x = barLeft + t * barWidth / 5;
      svg << "<line x1=\"" << Num(x) << "\" y1=\"" << Num(barTop + barHeight) << "\" x2=\"" << Num(x)
          << "\" y2=\"" << Num(barTop + barHeight + 3) << "\" stroke=\"#555555\" stroke-width=\"0.5\"/>"
          << "<text x=\"" << Num(x) << "\" y=\"" << Num(barTop + barHeight + 13)
          << "\" text-anchor=\"middle\">" << Fixed(t / 5.0, 1) << "</text>\n";
    }
    const double blockX = barLeft + barWidth + 30.0;
    svg << "<polygon points=\"" << Num(blockX) << "," << Num(barTop + barHeight) << " "
        << Num(blockX + 8) << "," << Num(barTop) << " " << Num(blockX + 16) << ","
        << Num(barTop + barHeight) << "\" fill=\"none\" stroke=\"" << kBlockLine
        << "\" stroke-width=\"1.2\" stroke-dasharray=\"" << kBlockDashes << "\"/>"
        << "<text x=\"" << Num(blockX + 22) << "\" y=\"" << Num(barTop + 9) << "\">block</text>\n";
    const double tagX = blockX + 70.0;
    svg << "<polygon points=\"" << Num(tagX) << "," << Num(barTop + barHeight) << " " << Num(tagX + 3)
        << "," << Num(barTop + 3) << " " << Num(tagX + 6) << "," << Num(barTop + barHeight)
        << "\" fill=\"#1f4e9c\"/>"
        << "<text x=\"" << Num(tagX + 12) << "\" y=\"" << Num(barTop + 9) << "\">tag SNP</text>\n";
    svg << "</g>\n";
  }

  for (size_t k = 0; k < panels.size(); ++k) {
    const Panel& panel = panels[k];
    // Element ids stay unique: those of the second triangle on end in -2.
    const std::string idEnd = several ? "-" + std::to_string(k + 1) : "";
    if (several) {
      svg << "<text x=\"" << Num(kMargin) << "\" y=\"" << Num(panel.top + 15)
          << "\" font-size=\"13\" font-weight=\"bold\">" << Xml_escape(panel.heading) << "</text>\n";
    }
    Write_panel(svg, input, options, snps, span, lastPartner, panel.run, panel.layout, idEnd);
  }
  svg << "</svg>\n";
  return file.commit();
}

}  // namespace qm
