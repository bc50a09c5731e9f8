function directions = mixtureNewtonDirections(gradient, curvature, free)
% Each group's Newton direction on the face of the simplex where FREE (V x C, logical)
% holds: the maximiser of g'd - d'Ad/2 over the directions d with sum(d) = 0 and d(k) = 0
% off the face, where g is GRADIENT's row (V x C) and A the group's information, unpacked
% from CURVATURE's row (V x C(C+1)/2, the lower triangle by columns). That is
% d = A \ (g - nu), nu chosen so that sum(d) = 0. All groups are solved at once, by a
% Cholesky factorisation of their C x C systems side by side. Where the tokens cannot tell
% some components apart, A is singular along directions in which every token's likelihood,
% and so the log-likelihood, stays the same: such a group's direction is found on its own,
% from the eigenvectors of its information on the face, and does not move along them.
  [v, c] = size(gradient);
  a = zeros(v, c, c);
  j = 0;
  for l = 1:c
    for k = l:c
      j = j + 1;
      a(:, k, l) = curvature(:, j) .* (free(:, k) & free(:, l));
      a(:, l, k) = a(:, k, l);
    end
  end
  diagonal = reshape(a(:, (0:c - 1) * (c + 1) + 1), v, c);   % a(:, k, k)
  scale = max(diagonal, [], 2);
  scale(~(scale > 0)) = 1;
  for k = 1:c
    a(~free(:, k), k, k) = scale(~free(:, k));
  end
  [solved, pivots] = choleskySolve(a, cat(3, gradient .* free, double(free)));
  toG = solved(:, :, 1);
  toOne = solved(:, :, 2);
  directions = toG - sum(toG, 2) ./ sum(toOne, 2) .* toOne;
  singular = find(~(min(pivots, [], 2) > 1e-8 * scale) | ~all(isfinite(directions), 2));
  for g = singular'
    directions(g, :) = alongIdentifiable(reshape(a(g, :, :), c, c), gradient(g, :), free(g, :));
  end
end

% X with A(g, :, :) * X(g, :, r) = B(g, :, r) for every group g and right-hand side r, A's
% blocks symmetric positive definite, and each block's pivots (a block that is not definite
% gives a pivot of 0 or less, and X not finite).
function [x, pivots] = choleskySolve(a, b)
  [v, c, ~] = size(a);
  factor = zeros(v, c, c);
  pivots = zeros(v, c);
  for col = 1:c
    pivots(:, col) = a(:, col, col) - sum(factor(:, col, 1:col - 1) .^ 2, 3);
    factor(:, col, col) = sqrt(max(pivots(:, col), 0));
    for row = col + 1:c
      factor(:, row, col) = (a(:, row, col) - sum(factor(:, row, 1:col - 1) .* factor(:, col, 1:col - 1), 3)) ...
                            ./ factor(:, col, col);
    end
  end
  x = b;
  for col = 1:c                            % L y = b
    x(:, col, :) = (x(:, col, :) - sum(permute(factor(:, col, 1:col - 1), [1 3 2]) .* x(:, 1:col - 1, :), 2)) ...
                   ./ factor(:, col, col);
  end
  for col = c:-1:1                         % L' x = y
    x(:, col, :) = (x(:, col, :) - sum(factor(:, col + 1:c, col) .* x(:, col + 1:c, :), 2)) ./ factor(:, col, col);
  end
end

% One group's Newton direction in the face's coordinates (the last free proportion being 1
% minus the others), on the eigenvectors of its information there that it can tell apart.
function d = alongIdentifiable(a, g, free)
  d = zeros(size(g));
  f = find(free);
  m = numel(f);
  if m < 2
    return;
  end
  z = [eye(m - 1); -ones(1, m - 1)];
  b = z' * a(f, f) * z;
  [q, lambda] = eig((b + b') / 2);
  lambda = diag(lambda);
  keep = lambda > 1e-10 * max(lambda);
  if ~any(keep)
    return;
  end
  d(f) = z * (q(:, keep) * ((q(:, keep)' * (z' * g(f)')) ./ lambda(keep)));
end
