function [p, f] = reference_mixture_maximum(L)
% The maximiser P (1 x C) of sum(log(L * p')) over the simplex, and F its value, for one
% group's likelihoods L (a row per token), by sequential quadratic programming: at each
% point Octave's qp solves the quadratic model with the simplex's constraints, and a
% backtracking search along its step keeps the log-likelihood rising; then Newton's method
% on the face that qp found, solving the equality-constrained system with backslash, to
% the last bits. Independent of the fit's code, for tests and benchmarks.
  c = columns(L);
  p = ones(1, c) / c;
  f = sum(log(L * p'));
  for iter = 1:200
    q = L ./ (L * p');
    g = sum(q, 1)';
    H = q' * q;
    % max g'd - d'Hd/2, sum(d) = 0, p + d >= 0
    d = qp(zeros(c, 1), H + 1e-14 * trace(H) * eye(c), -g, ones(1, c), 0, -p', []);
    t = 1;
    while t > 1e-20
      trialP = max(p + t * d', 0);
      trialP = trialP / sum(trialP);
      trialF = sum(log(L * trialP'));
      if trialF >= f
        break;
      end
      t = t / 2;
    end
    moved = max(abs(trialP - p));
    if trialF >= f
      [p, f] = deal(trialP, trialF);
    end
    if moved < 1e-15 || t <= 1e-20
      break;
    end
  end
  free = find(p > 1e-12);
  p(p <= 1e-12) = 0;
  p = p / sum(p);
  m = numel(free);
  for iter = 1:50
    q = L(:, free) ./ (L(:, free) * p(free)');
    step = [q' * q, ones(m, 1); ones(1, m), 0] \ [sum(q, 1)'; 0];
    d = step(1:m)';
    p(free) = p(free) + d;
    if max(abs(d)) < 1e-16
      break;
    end
  end
  f = sum(log(L * p'));
end
