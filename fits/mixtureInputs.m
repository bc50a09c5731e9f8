function [keys, likelihoods, names] = mixtureInputs(group, tokenType, components)
% MIXTUREINPUTS  fitMixture's tables from a long table of tokens and named components.
%
%   [KEYS, LIKELIHOODS, NAMES] = mixtureInputs(GROUP, TOKENTYPE, COMPONENTS)
%
%   A token (a word of a document, say) has a row in the columns
%     GROUP      its group (the document): a whole number >= 1
%     TOKENTYPE  its type (the word): a whole number >= 1
%   COMPONENTS is a struct with a field per component (1 to 6), named as you like, each
%   the component's likelihood of every token type: either a vector (the same in every
%   group; element t for type t) or a matrix with a row per group key (row g, column t).
%   KEYS and LIKELIHOODS are fitMixture's inputs, whichever kind each component is:
%     fit = fitMixture(KEYS, KEYS, LIKELIHOODS);
%   NAMES{k} is the name of the component of column k of fit.proportions (fitMixture
%   takes components of the two kinds in alternate positions, so the order may differ
%   from the struct's).
%
%   Errors: mixtureInputs:badInput (a key that is not a whole number >= 1, columns of
%   different lengths, not 1 to 6 components, a component that is not a real vector or
%   matrix, or too short or narrow for the keys: the message names the row).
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
  if nargin ~= 3
    fitFail(name, 'badInput', 'takes GROUP, TOKENTYPE and COMPONENTS; got %d inputs', nargin);
  end
  group = keyColumn(name, group, 'group');
  tokenType = keyColumn(name, tokenType, 'tokenType');
  if numel(tokenType) ~= numel(group)
    fitFail(name, 'badInput', 'tokenType has %d rows and group %d: one row per token in each', ...
            numel(tokenType), numel(group));
  end
  if ~isstruct(components) || ~isscalar(components) || ~any(numel(fieldnames(components)) == 1:6)
    fitFail(name, 'badInput', 'components must be a struct with 1 to 6 fields, one per component');
  end
  given = fieldnames(components)';
  types = max([tokenType; 1]);
  groups = max([group; 1]);
  byType = false(size(given));
  for k = 1:numel(given)
    table = components.(given{k});
    if ~isnumeric(table) || ~isreal(table) || issparse(table) || ndims(table) > 2
      fitFail(name, 'badInput', 'components.%s must be a real vector or matrix', given{k});
    end
    byType(k) = isvector(table);
    if byType(k) && numel(table) < types
      i = find(tokenType > numel(table), 1);
      fitFail(name, 'badInput', 'tokenType, row %d: type %d is past the %d likelihoods of components.%s', ...
              i, tokenType(i), numel(table), given{k});
    elseif ~byType(k) && (size(table, 1) < groups || size(table, 2) < types)
      i = find(group > size(table, 1) | tokenType > size(table, 2), 1);
      fitFail(name, 'badInput', ['group %d and tokenType %d (row %d) lie outside components.%s, %d x %d ' ...
                                 '(a row per group key, a column per type)'], group(i), tokenType(i), i, ...
              given{k}, size(table, 1), size(table, 2));
    end
  end

  % fitMixture reads odd positions at a token's profile key, even ones at its (group,
  % type): components of the type alone go first to odd positions, the rest to even ones,
  % and an odd position left to a per-group table reads it at a profile key per pair.
  c = numel(given);
  odd = 1:2:c;
  even = 2:2:c;
  order = [find(byType), find(~byType)];
  if nnz(~byType) > numel(even)
    order = [find(~byType), find(byType)];   % per-group tables in odd positions too
  end
  positions = [odd, even];
  names = cell(1, c);
  names(positions) = given(order);
  pairKey = (tokenType - 1) * groups + group;
  perPair = any(~byType(order(1:numel(odd))));
  profileKey = tokenType;
  if perPair
    profileKey = pairKey;
  end
  keys = int32([group, tokenType, profileKey]);
  likelihoods = cell(1, c);
  for k = 1:c
    table = components.(names{k});
    if byType(strcmp(given, names{k}))
      table = reshape(table(1:types), 1, []);
      if mod(k, 2) == 0
        table = repmat(table, groups, 1);
      elseif perPair
        table = reshape(repmat(table, groups, 1), [], 1);
      else
        table = table';
      end
    else
      table = table(1:groups, 1:types);
      if mod(k, 2)
        table = table(:);
      end
    end
    if mod(k, 2)
      table = [zeros(rows(table), 3), table];
    end
    likelihoods{k} = table;
  end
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
%!test
%! % Two per-group tables and one of the type alone: every token reads each component's
%! % likelihood wherever fitMixture places it.
%! group = [1 2 2 1]';
%! type = [3 1 2 2]';
%! parts = struct('a', [0.1 0.2 0.3; 0.4 0.5 0.6], 'b', [0.7 0.8 0.9], 'c', [1 2 3; 4 5 6]);
%! [keys, L, names] = mixtureInputs(group, type, parts);
%! for k = 1:3
%!   if mod(k, 2)
%!     read = L{k}(keys(:, 3), 4);
%!   else
%!     read = L{k}(sub2ind(size(L{k}), keys(:, 1), keys(:, 2)));
%!   end
%!   table = parts.(names{k});
%!   if isvector(table)
%!     expected = table(type)';
%!   else
%!     expected = table(sub2ind(size(table), group, type));
%!   end
%!   assert(read, expected);
%! end
%!error id=mixtureInputs:badInput mixtureInputs([1 2], [1 5], struct('a', [1 2 3]))
%!error id=mixtureInputs:badInput mixtureInputs([1 0], [1 2], struct('a', [1 2 3]))
