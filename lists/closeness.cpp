#include "lists/closeness.h"

#include "lists/list_fields.h"

int closeness_of(std::string_view a, std::string_view b) {
  a = a.substr(0, CLOSENESS_NAME_MAX);
  b = b.substr(0, CLOSENESS_NAME_MAX);
  std::string_view l = a.size() >= b.size() ? a : b;
  std::string_view s = a.size() >= b.size() ? b : a;
  int m = static_cast<int>(l.size()), n = static_cast<int>(s.size());
  int sum = 0;
  for (int i = 1; i <= n; ++i) {
    for (int k = 0; k + i <= m; ++k)
      for (int j = 0; j + i <= n; ++j)
        if (starts_at_nocase(l.substr(static_cast<size_t>(k), static_cast<size_t>(i)), 0,
                             s.substr(static_cast<size_t>(j), static_cast<size_t>(i))))
          ++sum;
    if (l[static_cast<size_t>(i - 1)] == s[static_cast<size_t>(i - 1)]) ++sum;
  }
  return sum + n - m;
}

int closest_name(std::string_view base, const char* const* names, int count) {
  int best = -1, best_score = 0;
  for (int i = 0; i < count; ++i) {
    if (!names[i]) continue;
    int score = closeness_of(base, names[i]);
    if (best < 0 || score >= best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}
