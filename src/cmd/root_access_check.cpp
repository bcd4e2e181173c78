#include "cmd/root_access_check.hpp"

#include "aws/root_access_features.hpp"
#include "cmd/end_run.hpp"
#include "core/log.hpp"

namespace morvath::cmd {

void requireRootAccessFeaturesOrEnd(const aws::AwsSettings& settings, const aws::AwsCredentials& caller,
                                    std::span<const std::string_view> needed) {
  const aws::FeaturesVerdict verdict = aws::checkRootAccessFeatures(settings, caller, needed);
  if (verdict.lines.empty()) return;
  for (std::size_t i = 0; i + 1 < verdict.lines.size(); ++i) logLine(verdict.lines[i]);
  if (verdict.stop) logFatal(verdict.lines.back());
  logLine(verdict.lines.back());
}

bool rootAccessFeaturesEnabled(const aws::AwsSettings& settings, const aws::AwsCredentials& caller,
                               std::span<const std::string_view> needed) {
  const aws::FeaturesVerdict verdict = aws::checkRootAccessFeatures(settings, caller, needed);
  for (const std::string& line : verdict.lines) logLine(line);
  return !verdict.stop;
}

}  // namespace morvath::cmd
