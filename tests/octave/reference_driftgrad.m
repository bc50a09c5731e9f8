function [terms, logterm] = reference_driftgrad(obs, coef, seg, R, share2, y, s2, mu, w)
  % Plain evaluation of the segment in row 1 of seg, one scalar operation at a time.
  r = double(R(1));
  f = double(seg(1, 1)); n = double(seg(1, 2)); tr = double(seg(1, 3));
  pairs = (fix(obs(:, 3)) - 1) * r + fix(obs(:, 1));
  t = pairs(tr);
  segment = f:f + n - 1;
  terms = [0; 0];
  logterm = 0;
  if (seg(1, 5) != 0)
    eligible = segment(obs(segment, 5) == 1);
    [terms, logterm] = block(terms, logterm, eligible, obs(tr, 4), coef(1, 3), pairs, t, y, w, s2(1), mu(1));
  elseif (seg(1, 4) != 0)
    logterm = logterm - log(obs(tr, 4)) * coef(1, 3);
  else
    [terms, logterm] = block(terms, logterm, segment, obs(tr, 4), coef(1, 3), pairs, t, y, w, s2(1), mu(1));
  end
  [terms, logterm] = block(terms, logterm, segment, share2(t), coef(1, 4), pairs, t, y, w, s2(1), mu(1));
end

function [terms, logterm] = block(terms, logterm, visited, s, q, pairs, t, y, w, s2, mu)
  yt = y(t); wt = w(t);
  W = 0; Smu = 0; Ssig = 0;
  for i = visited
    yr = y(pairs(i)); wr = w(pairs(i));
    Smu = ((yt - yr) * wr) / s2 + Smu;
    W = wr + W;
    Ssig = ((((yt * yt) - (yr * yr)) + yr * (mu * 2.0)) - yt * (mu * 2.0)) * ((1.0 / ((s2 * 2.0) * s2)) * wr) + Ssig;
  end
  D = W * W;
  if (W > 0 && D < realmin)
    % Positive weights whose squared sum underflows: the block again on its
    % weights times the power of two that brings the largest into [1, 2)
    % (in two steps, each exact), which changes no quotient below.
    [~, e] = log2(max(abs(w(pairs(visited)))));
    half = fix((1 - e) / 2);
    [terms, logterm] = block(terms, logterm, visited, s, q, pairs, t, y, pow2(pow2(w, half), 1 - e - half), s2, mu);
    return;
  end
  Smu = (Smu * wt) / D;
  Ssig = (wt * Ssig) / D;
  terms(1) = terms(1) - (q / s) * Smu;
  terms(2) = terms(2) - ((q / s) * Ssig) * s2;
  logterm = logterm - log(s) * q;
end
