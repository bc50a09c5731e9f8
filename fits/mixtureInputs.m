function [keys, likelihoods, names] = mixtureInputs(group, tokenType, components, names)
% MIXTUREINPUTS  fitMixture's tables from a long table of tokens and named components.
%
%   [KEYS, LIKELIHOODS, NAMES] = mixtureInputs(GROUP, TOKENTYPE, COMPONENTS)
%   [KEYS, LIKELIHOODS, NAMES] = mixtureInputs(GROUP, TOKENTYPE, TABLES, NAMES)
%
%   A token (a word of a document, say) has a row in the columns
%     GROUP      its group (the document): a whole number >= 1
%     TOKENTYPE  its type (the word): a whole number >= 1
%   COMPONENTS is a struct with a field per component (1 to 6), named as you like; or
%   TABLES is a cell of 1 to 6 components with NAMES a cell of as many texts (any text:
%   'sports & leisure' too), or without NAMES numbered 'component 1', ... Each component
%   is its likelihood of every token type: either a vector (the same in every group;
%   element t for type t) or a matrix with a row per group key (row g, column t).
%   KEYS and LIKELIHOODS are fitMixture's inputs:
%     fit = fitMixture(KEYS, KEYS, LIKELIHOODS);
%   Column k of fit.proportions is the k-th component as you gave them, NAMES{k}.
%
%   Memory is of the order of the tokens and their distinct (group, type) pairs, whatever
%   the number of types: pair tables (components 2, 4, 6) number each group's columns
%   among its own distinct types, and profile tables (components 1, 3, 5) have a row per
%   type where every one of them is the same in every group, else a row per distinct
%   pair.
%
%   Errors: mixtureInputs:badInput (a key that is not a whole number >= 1, columns of
%   different lengths, not 1 to 6 components, names that are not as many texts, a
%   component that is not a real vector or matrix, or too short or narrow for the keys:
%   the message names the row).
%
%   Example: two documents, a background distribution over four words and a topic.
%     doc  = [1 1 1 2 2 2 2]';
%     word = [1 2 2 3 4 4 1]';
%     parts.background = [0.25 0.25 0.25 0.25];
%     parts.topic = [0.1 0.6 0.2 0.1];
%     [keys, L, names] = mixtureInputs(doc, word, parts);
%     fit = fitMixture(keys, keys, L, 'display', 'off');
%     names                                    % {'background', 'topic'}
%     size(fit.proportions)                    % 2 2: a row per document
%
%   See also FITMIXTURE, SHAREMODELINPUTS.

  name = 'mixtureInputs';
  if nargin < 3 || nargin > 4
    fitFail(name, 'badInput', 'takes GROUP, TOKENTYPE and COMPONENTS (or TABLES and NAMES); got %d inputs', nargin);
  end
  group = keyColumn(name, group, 'group');
  tokenType = keyColumn(name, tokenType, 'tokenType');
  if numel(tokenType) ~= numel(group)
    fitFail(name, 'badInput', 'tokenType has %d rows and group %d: one row per token in each', ...
            numel(tokenType), numel(group));
  end
  if nargin < 4
    names = {};
  end
  [tables, names] = namedTables(name, components, nargin == 4, names);
  c = numel(tables);
  types = max([tokenType; 1]);
  groups = max([group; 1]);
  byType = false(1, c);
  for k = 1:c
    table = tables{k};
    if ~isnumeric(table) || ~isreal(table) || issparse(table) || ndims(table) > 2
      fitFail(name, 'badInput', '%s must be a real vector or matrix', names{k});
    end
    byType(k) = isvector(table);
    if byType(k) && numel(table) < types
      i = find(tokenType > numel(table), 1);
      fitFail(name, 'badInput', 'tokenType, row %d: type %d is past the %d likelihoods of %s', ...
              i, tokenType(i), numel(table), names{k});
    elseif ~byType(k) && (size(table, 1) < groups || size(table, 2) < types)
      i = find(group > size(table, 1) | tokenType > size(table, 2), 1);
      fitFail(name, 'badInput', ['group %d and tokenType %d (row %d) lie outside %s, %d x %d ' ...
                                 '(a row per group key, a column per type)'], group(i), tokenType(i), i, ...
              names{k}, size(table, 1), size(table, 2));
    end
  end

  % The distinct (group, type) pairs, by group and then type: each token's pair, and each
  % pair's column among its group's distinct types.
  [~, first, pairOfToken] = unique((group - 1) * types + tokenType);
  pairGroup = group(first);
  pairType = tokenType(first);
  starts = [true; diff(pairGroup) ~= 0];
  startOfRun = find(starts);
  column = (1:numel(first))' - startOfRun(cumsum(starts)) + 1;
  perPair = any(~byType(1:2:c));
  if perPair
    profileKey = pairOfToken(:);
  else
    profileKey = tokenType;
  end
  keys = int32([group, column(pairOfToken(:)), profileKey]);

  width = max([column; 1]);
  likelihoods = cell(1, c);
  for k = 1:c
    table = tables{k};
    if mod(k, 2)
      if ~perPair
        values = reshape(table(1:types), [], 1);
      elseif byType(k)
        values = reshape(table(pairType), [], 1);
      else
        values = reshape(table((pairType - 1) * size(table, 1) + pairGroup), [], 1);
      end
      likelihoods{k} = [zeros(numel(values), 3), values];
    else
      pair = zeros(groups, width);
      if byType(k)
        pair((column - 1) * groups + pairGroup) = table(pairType);
      else
        pair((column - 1) * groups + pairGroup) = table((pairType - 1) * size(table, 1) + pairGroup);
      end
      likelihoods{k} = pair;
    end
  end
end

% The components as a cell of tables and their names, from a struct or a cell and names.
function [tables, names] = namedTables(name, components, named, names)
  if isstruct(components)
    if named || ~isscalar(components) || ~any(numel(fieldnames(components)) == 1:6)
      fitFail(name, 'badInput', 'components must be a struct with 1 to 6 fields, one per component, and no names');
    end
    names = fieldnames(components)';
    tables = struct2cell(components)';
    return;
  end
  if ~iscell(components) || ~any(numel(components) == 1:6)
    fitFail(name, 'badInput', 'components must be a struct with 1 to 6 fields, or a cell of 1 to 6 tables');
  end
  tables = reshape(components, 1, []);
  if ~named
    names = arrayfun(@(k) sprintf('component %d', k), 1:numel(tables), 'UniformOutput', false);
  elseif ~iscellstr(names) || numel(names) ~= numel(tables)
    fitFail(name, 'badInput', 'names must be a cell of %d texts, one per table', numel(tables));
  end
  names = reshape(names, 1, []);
end

%!test
%! doc  = [1 1 1 2 2 2 2]';
%! word = [1 2 2 3 4 4 1]';
%! parts.background = [0.25 0.25 0.25 0.25];
%! parts.topic = [0.1 0.6 0.2 0.1];
%! [keys, L, names] = mixtureInputs(doc, word, parts);
%! fit = fitMixture(keys, keys, L, 'display', 'off');
%! assert(names, {'background', 'topic'});
%! assert(size(fit.proportions), [2 2]);
%! % Each group's columns are its own distinct types: document 2 has three.
%! assert(size(L{2}), [2 3]);
%!test
%! % Components of both kinds in the caller's order, named freely: every token reads each
%! % component's likelihood at its place, and the pair tables are as wide as the most
%! % distinct types of a group.
%! group = [1 2 2 1 2]';
%! type = [3 1 2 2 1]';
%! tables = {[0.1 0.2 0.3; 0.4 0.5 0.6], [0.7 0.8 0.9], [1 2 3; 4 5 6], [0.3 0.2 0.1]};
%! [keys, L, names] = mixtureInputs(group, type, tables, {'a b', 'c', 'd-e', 'f'});
%! assert(names, {'a b', 'c', 'd-e', 'f'});
%! assert(size(L{2}, 2) == 2 && size(L{4}, 2) == 2);
%! for k = 1:4
%!   if mod(k, 2)
%!     read = L{k}(keys(:, 3), 4);
%!   else
%!     read = L{k}(sub2ind(size(L{k}), keys(:, 1), keys(:, 2)));
%!   end
%!   table = tables{k};
%!   if isvector(table)
%!     expected = table(type)';
%!   else
%!     expected = table(sub2ind(size(table), group, type));
%!   end
%!   assert(read, expected);
%! end
%!error id=mixtureInputs:badInput mixtureInputs([1 2], [1 5], struct('a', [1 2 3]))
%!error id=mixtureInputs:badInput mixtureInputs([1 0], [1 2], struct('a', [1 2 3]))
%!error <names must be a cell of 2 texts> mixtureInputs([1 2], [1 2], {[1 2], [3 4]}, {'a'})
