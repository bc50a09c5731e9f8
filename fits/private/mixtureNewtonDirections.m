function directions = mixtureNewtonDirections(gradient, curvature, free)
% Each group's Newton direction on the face of the simplex where FREE (V x C, logical)
% holds: the maximiser of g'd - d'Ad/2 over the directions d with sum(d) = 0 and d(k) = 0
% off the face, where g is GRADIENT's row (V x C) and A the group's information, unpacked
% from CURVATURE's row (V x C(C+1)/2, the lower triangle by columns). That is
% d = A \ (g - nu), nu chosen so that sum(d) = 0. All groups are solved at once, by a
% Cholesky factorisation of their C x C systems side by side. A is made definite by a
% ridge of 1e-10 of its largest diagonal element on the face: where the tokens cannot tell
% two components apart, the direction along them follows the gradient, and the step to
% the simplex's edge ends it.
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
  ridge = 1e-10 * max(diagonal, [], 2);
  ridge(~(ridge > 0)) = 1;
  for k = 1:c
    a(:, k, k) = a(:, k, k) + ridge;
    a(~free(:, k), k, k) = 1;
  end
  ones_ = double(free);
  solved = choleskySolve(a, cat(3, gradient .* free, ones_));
  toG = solved(:, :, 1);
  toOne = solved(:, :, 2);
  nu = sum(toG, 2) ./ sum(toOne, 2);
  directions = toG - nu .* toOne;
end

% X with A(g, :, :) * X(g, :, r) = B(g, :, r) for every group g and right-hand side r, A's
% blocks symmetric positive definite (a block that is not gives non-finite X).
function x = choleskySolve(a, b)
  [v, c, ~] = size(a);
  factor = zeros(v, c, c);
  for col = 1:c
    pivot = a(:, col, col) - sum(factor(:, col, 1:col - 1) .^ 2, 3);
    factor(:, col, col) = sqrt(pivot);     % NaN where the block is not definite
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
