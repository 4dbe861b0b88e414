#include "app/kit/ai_ranking.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexa::app {

namespace {

struct Comparison {
    int first = 0;
    int second = 0;
    double firstScore = 0.5;
    double lengthGap = 0;  // (ℓ1 − ℓ2) / (ℓ1 + ℓ2), 0 where a length is not known
};

double logistic(double z) { return z >= 0 ? 1.0 / (1.0 + std::exp(-z)) : std::exp(z) / (1.0 + std::exp(z)); }
// log σ(z), without overflow for a large |z|.
double logLogistic(double z) { return z >= 0 ? -std::log1p(std::exp(-z)) : z - std::log1p(std::exp(z)); }

double lengthGapOf(const PairResult& pair) {
    if (pair.firstLength <= 0 || pair.secondLength <= 0)
        return 0;
    return double(pair.firstLength - pair.secondLength) / double(pair.firstLength + pair.secondLength);
}

// Solves a·x = b in place (a small dense system); false when it is singular.
bool solve(std::vector<std::vector<double>>& a, std::vector<double>& b) {
    const size_t n = b.size();
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        if (std::abs(a[pivot][col]) < 1e-300)
            return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (size_t r = col + 1; r < n; ++r) {
            const double f = a[r][col] / a[col][col];
            for (size_t c = col; c < n; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    for (size_t r = n; r-- > 0;) {
        double sum = b[r];
        for (size_t c = r + 1; c < n; ++c)
            sum -= a[r][c] * b[c];
        b[r] = sum / a[r][r];
    }
    return true;
}

// The fit by Newton's method on the log-likelihood (concave: the prior makes it strictly so), each
// step halved until the likelihood grows. Parameters: θ of each AI, then β when `withLength`.
class Fit {
public:
    Fit(const std::vector<Comparison>& comparisons, int ais, double priorTies, bool withLength)
        : m_comparisons(comparisons), m_ais(ais), m_prior(priorTies), m_withLength(withLength) {}

    std::vector<double> run() const {
        std::vector<double> x(size_t(m_ais + (m_withLength ? 1 : 0)), 0.0);
        double value = objective(x);
        for (int iteration = 0; iteration < 200; ++iteration) {
            std::vector<double> gradient;
            std::vector<std::vector<double>> hessian;
            derivatives(x, gradient, hessian);
            // Newton's step: −H⁻¹g, H negative definite.
            for (auto& row : hessian)
                for (double& v : row)
                    v = -v;
            std::vector<double> step = gradient;
            if (!solve(hessian, step))
                break;
            double scale = 1.0;
            std::vector<double> next(x.size());
            double nextValue = value;
            for (int halving = 0; halving < 60; ++halving, scale /= 2) {
                for (size_t k = 0; k < x.size(); ++k)
                    next[k] = x[k] + scale * step[k];
                nextValue = objective(next);
                if (nextValue >= value - 1e-15)
                    break;
            }
            double largest = 0;
            for (size_t k = 0; k < x.size(); ++k)
                largest = std::max(largest, std::abs(next[k] - x[k]));
            x = next;
            value = nextValue;
            if (largest < 1e-13)
                break;
        }
        return x;
    }

private:
    double z(const std::vector<double>& x, const Comparison& c) const {
        return x[size_t(c.first)] - x[size_t(c.second)] + (m_withLength ? x.back() * c.lengthGap : 0.0);
    }

    // Without a prior nothing fixes the level of θ: its mean is held at 0 by a penalty that does
    // not move the differences.
    double objective(const std::vector<double>& x) const {
        double value = 0;
        for (const Comparison& c : m_comparisons) {
            const double zc = z(x, c);
            value += c.firstScore * logLogistic(zc) + (1 - c.firstScore) * logLogistic(-zc);
        }
        double sum = 0;
        for (size_t k = 0; k < x.size(); ++k) {
            value += m_prior * 0.5 * (logLogistic(x[k]) + logLogistic(-x[k]));
            if (int(k) < m_ais)
                sum += x[k];
        }
        if (m_prior <= 0)
            value -= 0.5 * sum * sum;
        return value;
    }

    void derivatives(const std::vector<double>& x, std::vector<double>& g,
                     std::vector<std::vector<double>>& h) const {
        const size_t n = x.size();
        g.assign(n, 0.0);
        h.assign(n, std::vector<double>(n, 0.0));
        const size_t beta = n - 1;
        for (const Comparison& c : m_comparisons) {
            const double p = logistic(z(x, c));
            const double residual = c.firstScore - p;
            const double weight = p * (1 - p);
            const size_t a = size_t(c.first);
            const size_t b = size_t(c.second);
            // ∂z: +1 for the first, −1 for the second, the gap for β.
            std::vector<std::pair<size_t, double>> dz{{a, 1.0}, {b, -1.0}};
            if (m_withLength)
                dz.emplace_back(beta, c.lengthGap);
            for (const auto& [i, di] : dz) {
                g[i] += residual * di;
                for (const auto& [j, dj] : dz)
                    h[i][j] -= weight * di * dj;
            }
        }
        double sum = 0;
        for (size_t k = 0; k < n; ++k) {
            const double p = logistic(x[k]);
            g[k] += m_prior * (0.5 - p);
            h[k][k] -= m_prior * p * (1 - p);
            if (int(k) < m_ais)
                sum += x[k];
        }
        if (m_prior <= 0)
            for (size_t i = 0; i < size_t(m_ais); ++i) {
                g[i] -= sum;
                for (size_t j = 0; j < size_t(m_ais); ++j)
                    h[i][j] -= 1.0;
            }
    }

    const std::vector<Comparison>& m_comparisons;
    int m_ais;
    double m_prior;
    bool m_withLength;
};

std::vector<Comparison> comparisonsOf(const QList<PairResult>& pairs, const QStringList& names) {
    QHash<QString, int> index;
    for (int k = 0; k < names.size(); ++k)
        index.insert(names[k].toCaseFolded(), k);
    std::vector<Comparison> comparisons;
    for (const PairResult& pair : pairs) {
        const auto first = index.constFind(pair.first.toCaseFolded());
        const auto second = index.constFind(pair.second.toCaseFolded());
        if (first == index.cend() || second == index.cend() || *first == *second)
            continue;
        comparisons.push_back({*first, *second, std::clamp(pair.firstScore, 0.0, 1.0), lengthGapOf(pair)});
    }
    return comparisons;
}

// The q-quantile of sorted values, interpolated between the two nearest.
double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0;
    const double at = q * double(sorted.size() - 1);
    const size_t below = size_t(std::floor(at));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - double(below)) * (sorted[above] - sorted[below]);
}

}  // namespace

QList<double> fitBradleyTerry(const QList<PairResult>& pairs, const QStringList& names, double priorTies,
                              bool withLength, double* lengthTerm) {
    const std::vector<Comparison> comparisons = comparisonsOf(pairs, names);
    const std::vector<double> x = Fit(comparisons, int(names.size()), priorTies, withLength).run();
    if (lengthTerm)
        *lengthTerm = withLength ? x.back() : 0.0;
    return QList<double>(x.begin(), x.begin() + names.size());
}

AiRanking rankAis(const QList<PairResult>& pairs, const RankingOptions& options) {
    QStringList names;
    QHash<QString, int> counts;
    for (const PairResult& pair : pairs) {
        if (pair.first.compare(pair.second, Qt::CaseInsensitive) == 0)
            continue;
        for (const QString& name : {pair.first, pair.second}) {
            if (!counts.contains(name.toCaseFolded()))
                names << name;
            ++counts[name.toCaseFolded()];
        }
    }
    AiRanking ranking;
    if (names.isEmpty())
        return ranking;
    const std::vector<Comparison> comparisons = comparisonsOf(pairs, names);
    ranking.comparisons = int(comparisons.size());
    const int n = int(names.size());
    const std::vector<double> plain = Fit(comparisons, n, options.priorTies, false).run();
    const std::vector<double> lengthy = Fit(comparisons, n, options.priorTies, true).run();
    ranking.lengthTerm = lengthy.back();

    // The bootstrap: the comparisons drawn again with replacement, each draw fitted both ways.
    std::vector<std::vector<double>> plainDraws(static_cast<size_t>(n));
    std::vector<std::vector<double>> lengthDraws(static_cast<size_t>(n));
    const quint32 seed[2] = {quint32(options.seed), quint32(options.seed >> 32)};
    QRandomGenerator random(seed, seed + 2);
    std::vector<Comparison> drawn(comparisons.size());
    for (int round = 0; round < options.bootstrapRounds; ++round) {
        for (Comparison& c : drawn)
            c = comparisons[size_t(random.bounded(quint32(comparisons.size())))];
        const std::vector<double> p = Fit(drawn, n, options.priorTies, false).run();
        const std::vector<double> l = Fit(drawn, n, options.priorTies, true).run();
        for (size_t k = 0; k < size_t(n); ++k) {
            plainDraws[k].push_back(p[k]);
            lengthDraws[k].push_back(l[k]);
        }
    }
    for (int k = 0; k < n; ++k) {
        RankedAi ai;
        ai.name = names[k];
        ai.estimate = plain[size_t(k)];
        ai.lengthControlled = lengthy[size_t(k)];
        std::vector<double>& p = plainDraws[size_t(k)];
        std::vector<double>& l = lengthDraws[size_t(k)];
        std::sort(p.begin(), p.end());
        std::sort(l.begin(), l.end());
        ai.lower = p.empty() ? ai.estimate : quantile(p, 0.025);
        ai.upper = p.empty() ? ai.estimate : quantile(p, 0.975);
        ai.lengthLower = l.empty() ? ai.lengthControlled : quantile(l, 0.025);
        ai.lengthUpper = l.empty() ? ai.lengthControlled : quantile(l, 0.975);
        ai.comparisons = counts.value(names[k].toCaseFolded());
        ai.fewComparisons = ai.comparisons < options.fewComparisons;
        ranking.ais << ai;
    }
    std::stable_sort(ranking.ais.begin(), ranking.ais.end(),
                     [](const RankedAi& a, const RankedAi& b) { return a.estimate > b.estimate; });
    return ranking;
}

double ratingOf(double estimate) { return 1000.0 + 400.0 * estimate / std::log(10.0); }

}  // namespace vexa::app
