function args = random_mixstep_call(n, K, V, R, P, sorted, degenerate)
  % The twelve inputs of mixstep: n tokens of V groups, K membership columns,
  % pair tables of R rows, profile tables of P rows, tokens sorted by group or
  % not, and with degenerate values (zeros, overflow, NaN) or without.
  cols = 5;
  g = 1 + floor(rand(n, 1) * min(V, R));
  if (sorted) g = sort(g); end
  keys = int32([g, 1 + floor(rand(n, 1) * cols)]);
  pkeys = int32([-ones(n, 2), 1 + floor(rand(n, 1) * P)]);
  old = rand(n, K);
  E = 2 * randn(V, K - 2); e = randn(V, 1);
  tabs = cell(1, 6);
  for k = 1:6
    if (mod(k, 2) == 1) tabs{k} = 2 * rand(P, 4); else tabs{k} = 2 * rand(R, cols); end
  end
  if (degenerate)
    % Zero and negative memberships and likelihoods, exponentials that
    % overflow or underflow, groups whose exponentials all underflow, NaN.
    old(rand(n, K) < 0.08) = 0;
    flip = rand(n, K) < 0.04; old(flip) = -old(flip);
    E(rand(size(E)) < 0.03) = 800; E(rand(size(E)) < 0.03) = -800; E(rand(size(E)) < 0.01) = -Inf;
    e(rand(V, 1) < 0.03) = 900;
    for k = 1:6
      t = tabs{k};
      t(rand(size(t)) < 0.08) = 0;
      flip = rand(size(t)) < 0.03; t(flip) = -t(flip);
      t(rand(size(t)) < 0.02) = 1e308; t(rand(size(t)) < 0.01) = NaN;
      tabs{k} = t;
    end
  end
  args = {old, zeros(V, K - 1), keys, tabs{4}, tabs{1}, E, e, tabs{6}, pkeys, tabs{2}, tabs{3}, tabs{5}};
end
