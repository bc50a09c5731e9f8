function [observations, segments, R] = shareModelInputs(segment, rowKey, colKey, chosen, eligible)
% SHAREMODELINPUTS  fitShareModel's tables from a long table of choices: a row per option shown.
%
%   [OBSERVATIONS, SEGMENTS, R] = shareModelInputs(SEGMENT, ROWKEY, COLKEY, CHOSEN)
%   [...] = shareModelInputs(SEGMENT, ROWKEY, COLKEY, CHOSEN, ELIGIBLE)
%
%   Each argument is a column with a row per option shown in a choice (a trial, say):
%     SEGMENT   the choice it was shown in, any numbers (its rows need not be adjacent)
%     ROWKEY    the option's row of the VALUES table (a whole number >= 1)
%     COLKEY    its column of the VALUES table (a whole number >= 1)
%     CHOSEN    true for the option chosen: exactly one per choice
%     ELIGIBLE  (optional, default all true) false for an option shown but not in the
%               running; a choice with one is eligible-only: only its eligible options
%               compete, and the chosen one must be eligible
%   OBSERVATIONS holds the rows choice by choice, in the order the choices first appear
%   (and within each, in the given order), with the given row number in column 2 (a
%   column fitShareModel does not read); SEGMENTS a row per choice; R the largest ROWKEY.
%   Then fitShareModel(OBSERVATIONS, SEGMENTS, R, VALUES) with VALUES of R rows.
%
%   Errors: shareModelInputs:badInput (an argument not a real numeric or logical column,
%   columns of different lengths, a key that is not a whole number >= 1) and
%   shareModelInputs:badChoice (a choice with no chosen option or several, or whose chosen
%   option is not eligible), naming the row.
%
%   Example: trials of three stimuli, rated on two scales (the values' columns).
%     trial  = [1 1 1 2 2 2]';
%     shown  = [4 7 9 4 5 7]';                 % the stimulus: a row of the values
%     scale  = [1 1 1 2 2 2]';                 % the scale: a column of the values
%     picked = logical([0 1 0 1 0 0]');
%     [obs, segs, R] = shareModelInputs(trial, shown, scale, picked);
%     [R, size(segs, 1), segs(2, 3)]           % 9 2 4: the second trial chose its row 4
%
%   See also FITSHAREMODEL, MIXTUREINPUTS.

  name = 'shareModelInputs';
  if nargin < 4
    fitFail(name, 'badInput', 'takes SEGMENT, ROWKEY, COLKEY and CHOSEN, then ELIGIBLE; got %d inputs', nargin);
  end
  n = numel(segment);
  if nargin < 5
    eligible = true(n, 1);
  end
  inputs = {segment, rowKey, colKey, chosen, eligible};
  names = {'segment', 'rowKey', 'colKey', 'chosen', 'eligible'};
  for k = 1:numel(inputs)
    value = inputs{k};
    if ~(isnumeric(value) || islogical(value)) || ~isreal(value) || issparse(value) || ~(isvector(value) || isempty(value))
      fitFail(name, 'badInput', '%s must be a real numeric or logical column', names{k});
    end
    if numel(value) ~= n
      fitFail(name, 'badInput', '%s has %d rows and segment %d: one row per option shown in each', names{k}, ...
              numel(value), n);
    end
  end
  segment = double(segment(:));
  chosen = flags(chosen);
  eligible = flags(eligible);
  rowKey = keyColumn(name, rowKey, 'rowKey');
  colKey = keyColumn(name, colKey, 'colKey');
  r = find(isnan(segment), 1);
  if ~isempty(r)
    fitFail(name, 'badInput', 'segment, row %d: NaN names no choice', r);
  end

  % The choices in order of first appearance, each one's rows in the given order. Tables
  % come choice by choice most often: then every choice is one run of rows, kept as it is;
  % otherwise the runs, not the rows, are sorted by label.
  heads = true(n, 1);
  heads(2:end) = segment(2:end) ~= segment(1:end - 1);
  [labels, byLabel] = sort(segment(heads));
  if all(labels(2:end) ~= labels(1:end - 1))
    inOrder = @(column) column;
  else
    [order, heads] = byFirstAppearance(find(heads), labels, byLabel, n);
    inOrder = @(column) column(order);
  end
  start = find(heads);
  count = [start(2:end); n + 1] - start;
  target = find(inOrder(chosen));
  if numel(target) ~= numel(start) || ~all(target >= start & target < start + count)
    picks = accumarray(choiceOf(target, start, n), 1, [numel(start), 1]);
    j = find(picks ~= 1, 1);
    shown = inOrder((1:n)');
    shown = shown(start(j):start(j) + count(j) - 1);
    fitFail(name, 'badChoice', 'segment %g (rows %s): %d options chosen; a choice has exactly one', ...
            segment(shown(1)), mat2str(shown'), picks(j));
  end
  eligible = inOrder(eligible);
  eligibleOnly = false(numel(start), 1);
  eligibleOnly(choiceOf(find(~eligible), start, n)) = true;
  j = find(eligibleOnly & ~eligible(target), 1);
  if ~isempty(j)
    row = inOrder((1:n)');
    fitFail(name, 'badChoice', 'segment %g, row %d: the chosen option is not eligible', segment(row(target(j))), ...
            row(target(j)));
  end
  observations = [inOrder(rowKey), inOrder((1:n)'), inOrder(colKey), zeros(n, 1), double(eligible)];
  segments = zeros(numel(start), 5, 'int32');
  segments(:, 1) = start;
  segments(:, 2) = count;
  segments(:, 3) = target;
  segments(:, 5) = eligibleOnly;
  R = max([1; max(rowKey)]);
end

% The choice of each row ROWS (in the new order), whose choices start at START.
function choice = choiceOf(rows, start, n)
  [~, choice] = histc(rows, [start; n + 1]);
end

% A logical column of which of VALUE's elements are not 0.
function column = flags(value)
  if islogical(value)
    column = value(:);
  else
    column = value(:) ~= 0;
  end
end

% ORDER, the rows choice by choice in order of first appearance, each choice's rows in the
% given order, and HEADS, true where a choice starts in ORDER, from the runs of rows of one
% label: their first rows RUNS, and their labels sorted, LABELS = label(RUNS(BYLABEL)). The
% sort is stable: the runs of one label keep their order, the first is its first appearance.
function [order, heads] = byFirstAppearance(runs, labels, byLabel, n)
  lengths = [runs(2:end); n + 1] - runs;
  newLabel = true(numel(labels), 1);
  newLabel(2:end) = labels(2:end) ~= labels(1:end - 1);
  firstOfLabel = find(newLabel);
  runCounts = [firstOfLabel(2:end); numel(labels) + 1] - firstOfLabel;
  [~, ranked] = sort(byLabel(firstOfLabel));      % the labels in order of first appearance
  sequence = byLabel(expanded(firstOfLabel(ranked), runCounts(ranked)));
  order = expanded(runs(sequence), lengths(sequence));
  rowsByRun = cumsum(lengths(sequence));
  ends = rowsByRun(cumsum(runCounts(ranked)));
  heads = false(n, 1);
  heads([1; ends(1:end - 1) + 1]) = true;
end

% The runs FIRST(k) to FIRST(k) + COUNTS(k) - 1 one after the other, COUNTS all >= 1.
function index = expanded(first, counts)
  index = ones(sum(counts), 1);
  index(cumsum([1; counts(1:end - 1)])) = first - [0; first(1:end - 1) + counts(1:end - 1) - 1];
  index = cumsum(index);
end

%!test
%! trial = [1 1 1 2 2 2]';
%! shown = [4 7 9 4 5 7]';
%! scale = [1 1 1 2 2 2]';
%! picked = logical([0 1 0 1 0 0]');
%! [obs, segs, R] = shareModelInputs(trial, shown, scale, picked);
%! assert([R, size(segs, 1), double(segs(2, 3))], [9 2 4]);
%!test
%! % Rows of a choice need not be adjacent; a choice with an ineligible option is eligible-only.
%! [obs, segs] = shareModelInputs([5 8 5 8 5], [1 2 3 1 2], [1 1 1 1 1], [0 1 1 0 0], [1 1 1 0 1]);
%! assert(obs(:, 2)', [1 3 5 2 4]);
%! assert(segs, int32([1 3 2 0 0; 4 2 4 0 1]));
%!test
%! % Choices in order of first appearance whatever their labels: runs of adjacent rows kept
%! % as they are, a label met again later gathered with its first rows; no rows, no choices.
%! cases = {
%!   [7 7 2 2 2]', [1 2 3 4 5], [1 3]
%!   [3 3 1 1 3]', [1 2 5 3 4], [1 4]
%!   [Inf Inf -Inf -Inf]', [1 2 3 4], [1 3]
%!   zeros(0, 1), zeros(1, 0), zeros(1, 0)
%! };
%! for k = 1:size(cases, 1)
%!   n = numel(cases{k, 1});
%!   chosen = false(n, 1);
%!   chosen(cases{k, 2}(cases{k, 3})) = true;
%!   [obs, segs] = shareModelInputs(cases{k, 1}, (1:n)', ones(n, 1), chosen);
%!   assert(obs(:, 2)', cases{k, 2});
%!   assert(size(segs), [numel(cases{k, 3}), 5]);
%!   assert(double(segs(:, 1))', cases{k, 3});
%!   assert(isequal(segs(:, 3), segs(:, 1)));
%! end
%!error id=shareModelInputs:badChoice shareModelInputs([1 1 2 2], [1 2 1 2], [1 1 1 1], [1 0 1 1])
%!error id=shareModelInputs:badChoice shareModelInputs([1 2 1 2], [1 2 1 2], [1 1 1 1], [0 1 0 1])
%!error id=shareModelInputs:badChoice shareModelInputs([1 1], [1 2], [1 1], [1 0], [0 1])
%!error id=shareModelInputs:badInput shareModelInputs([1 1], [1 2.5], [1 1], [1 0])
