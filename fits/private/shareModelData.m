function data = shareModelData(name, observations, segments, R, values, targets)
% The kernels' tables of the share model for the user's, after checking every stated limit.
% TARGETS false (predicting) leaves the segments' targetRow and shareFixed unread.
  checkTable(name, observations, 'observations', 'double', 5);
  checkTable(name, segments, 'segments', 'int32', 5);
  if ~isnumeric(R) || ~isreal(R) || issparse(R)
    fitFail(name, 'badClass', 'R must be a real number; it is %s', class(R));
  end
  if ~isscalar(R)
    fitFail(name, 'badShape', 'R must be a positive integer scalar below 2^31; it is %s', sizeText(R));
  end
  if ~(R >= 1 && R < 2^31 && R == fix(R))
    fitFail(name, 'badShape', 'R must be a positive integer below 2^31; it is %.17g', double(R));
  end
  checkTable(name, values, 'values', 'double', 1);
  if size(values, 1) ~= R
    fitFail(name, 'badShape', ['values has %d row%s and R is %d: values holds the value of (rowKey, colKey) ' ...
                               'in row rowKey, column colKey, one row for each of the R rowKeys'], ...
            size(values, 1), plural(size(values, 1)), R);
  end
  checkSegments(name, double(segments(:, 1:5)), observations, targets);
  checkKeys(name, observations, double(segments(:, 1:2)), double(R), values);

  count = size(segments, 1);
  data.observations = observations;
  data.segments = segments;
  % rowshare's eligibleOnly is its column 4 (its column 3 is not read).
  data.rowshareSegments = segments(:, [1 2 3 5]);
  % q1 = 1 makes driftgrad's log term -log share(target); the second block is
  % off: q2 = 0 (its shares are 1, as 0 * log 0 would be NaN).
  data.coefficients = [zeros(count, 2), ones(count, 1), zeros(count, 1)];
  data.values = values;
  data.R = int32(R);
  data.shape = zeros(count, 0);
end

function checkSegments(name, seg, observations, targets)
  n = size(observations, 1);
  first = seg(:, 1);
  last = first + seg(:, 2) - 1;
  target = seg(:, 3);
  j = find(seg(:, 2) < 1, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', 'segments, row %d: rowCount %d; a segment needs at least 1 row', j, seg(j, 2));
  end
  j = find(first < 1 | last > n, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', 'segments, row %d: rows %d to %d lie outside the %d rows of observations', ...
            j, first(j), last(j), n);
  end
  if targets
    checkTargets(name, seg, observations, first, last, target);
  end
  [~, order] = sort(first);
  k = find(first(order(2:end)) <= last(order(1:end - 1)), 1);
  if ~isempty(k)
    a = order(k);
    b = order(k + 1);
    fitFail(name, 'badSegment', 'segments, rows %d and %d overlap: observation rows %d to %d and %d to %d', ...
            min(a, b), max(a, b), first(a), last(a), first(b), last(b));
  end
end

function checkTargets(name, seg, observations, first, last, target)
  j = find(target < first | target > last, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', 'segments, row %d: targetRow %d lies outside the segment''s rows %d to %d', ...
            j, target(j), first(j), last(j));
  end
  j = find(seg(:, 4) ~= 0, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', ['segments, row %d: shareFixed is %d; it must be 0, as the fit computes ' ...
                                 'every share from the weights'], j, seg(j, 4));
  end
  j = find(seg(:, 5) ~= 0 & observations(target, 5) ~= 1, 1);
  if ~isempty(j)
    fitFail(name, 'badSegment', ['segments, row %d: targetRow %d is not eligible (observations column 5 ' ...
                                 'is %g) in an eligible-only segment'], j, target(j), observations(target(j), 5));
  end
end

% Every row of a segment is looked up, so its keys must address VALUES and its value be finite.
function checkKeys(name, observations, seg, R, values)
  n = size(observations, 1);
  edges = accumarray([seg(:, 1); seg(:, 1) + seg(:, 2)], [ones(size(seg, 1), 1); -ones(size(seg, 1), 1)], [n + 1, 1]);
  read = cumsum(edges(1:n)) > 0;
  rowKey = fix(observations(:, 1));
  colKey = fix(observations(:, 3));
  r = find(read & ~(rowKey >= 1 & rowKey <= R), 1);
  if ~isempty(r)
    fitFail(name, 'badKey', 'observations, row %d: rowKey %g is not in 1 to R = %d', r, observations(r, 1), R);
  end
  r = find(read & ~(colKey >= 1 & colKey <= size(values, 2)), 1);
  if ~isempty(r)
    fitFail(name, 'badKey', 'observations, row %d: colKey %g is not in 1 to %d, the columns of values', r, ...
            observations(r, 3), size(values, 2));
  end
  r = find(read);
  r = r(find(~isfinite(values(pairOf(observations(read, :), R))), 1));
  if ~isempty(r)
    fitFail(name, 'badValue', 'observations, row %d: values(%d, %d) is %g; the values of the rows read must be finite', ...
            r, rowKey(r), colKey(r), values(rowKey(r), colKey(r)));
  end
end
